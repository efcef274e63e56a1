// The floor's image module as the features see it: a picture opened, sized to a thumbnail,
// turned upright and encoded; an empty picture fails every step instead of reaching the library.
#include <gtest/gtest.h>

#include <vips/vips.h>

#include <string>

#include "platform/images.h"
#include "platform/posix/vips_image.h"
#include "support/fixture.h"

using namespace tolvaris;

namespace {

// A `w` x `h` grey gradient saved under `path`, tagged with EXIF `orientation` when given.
void save_gradient(const std::string& path, int w, int h, int orientation = 0) {
  ASSERT_TRUE(vips_ready());
  VipsImage* xy = nullptr;
  ASSERT_EQ(vips_xyz(&xy, w, h, nullptr), 0);
  VipsRef xy_ref(xy);
  VipsImage* u8 = nullptr;
  ASSERT_EQ(vips_cast_uchar(xy, &u8, nullptr), 0);
  VipsRef pic(u8);
  if (orientation != 0) vips_image_set_int(pic.get(), VIPS_META_ORIENTATION, orientation);
  ASSERT_EQ(vips_image_write_to_file(pic.get(), path.c_str(), nullptr), 0) << vips_error_buffer();
}

}  // namespace

TEST(Images, APictureGoesFromItsHeaderToJpegBytes) {
  test::TempDir dir;
  const std::string path = dir / "side.jpg";
  save_gradient(path, 120, 80, 6);
  Image img = open_image(path, ImageFormat::Jpeg);
  ASSERT_TRUE(img);
  EXPECT_EQ(img.width(), 120u);
  EXPECT_EQ(img.height(), 80u);
  EXPECT_TRUE(img.quarter_turn());
  EXPECT_EQ(open_image(path, ImageFormat::Jpeg, 4).width(), 30u);

  Image thumb = thumbnail_rgb(img, 60, 40);
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb.width(), 60u);
  EXPECT_EQ(thumb.height(), 40u);
  Image shown = upright(std::move(thumb));
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown.width(), 40u);
  EXPECT_EQ(shown.height(), 60u);
  auto jpeg = encode_jpeg(shown, 75);
  ASSERT_TRUE(jpeg.ok()) << jpeg.error();
  const auto& b = jpeg.value();
  ASSERT_GT(b.size(), 4u);
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(b[1], 0xD8);  // start of image
  EXPECT_EQ(b[b.size() - 2], 0xFF);
  EXPECT_EQ(b[b.size() - 1], 0xD9);  // end of image

  auto grey = decode_grey(open_image(path, ImageFormat::Jpeg));
  ASSERT_TRUE(grey.has_value());
  EXPECT_EQ(grey->width, 120u);
  EXPECT_EQ(grey->height, 80u);
  EXPECT_EQ(grey->pixels.size(), 120u * 80u);
}

TEST(Images, AnEmptyPictureFailsEveryStep) {
  test::TempDir dir;
  EXPECT_FALSE(open_image(dir / "missing.png", ImageFormat::Png));
  // The loader is the one of the format asked for, never the one the content would pick.
  save_gradient(dir / "real.png", 8, 8);
  EXPECT_FALSE(open_image(dir / "real.png", ImageFormat::Jpeg));

  Image none;
  EXPECT_FALSE(none);
  EXPECT_FALSE(thumbnail_rgb(none, 10, 10));
  EXPECT_FALSE(upright(Image()));
  EXPECT_FALSE(decode_grey(Image()).has_value());
  auto jpeg = encode_jpeg(none, 75);
  ASSERT_FALSE(jpeg.ok());
  EXPECT_EQ(jpeg.error(), "JPEG encoding failed");
}
