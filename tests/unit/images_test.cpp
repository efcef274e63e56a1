// The floor's image module as the features see it: a picture opened, sized to a thumbnail,
// turned upright and encoded; an empty picture fails every step instead of reaching the library.
// The same tests run on every system, their pictures made by support/pictures.h.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/images.h"
#include "support/fixture.h"
#include "support/pictures.h"

using namespace tolvaris;
using tolvaris::test::running_under_wine;
using tolvaris::test::save_gradient;

namespace fs = std::filesystem;

TEST(Images, APictureGoesFromItsHeaderToJpegBytes) {
  if (running_under_wine())
    GTEST_SKIP() << "wine: WIC reads no JPEG orientation and its flip-rotator does not turn";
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

TEST(Images, EachFormatIsReadThroughEveryStep) {
  test::TempDir dir;
  struct Case {
    const char* name;
    ImageFormat format;
  };
  for (const Case& c : {Case{"g.jpg", ImageFormat::Jpeg}, Case{"g.png", ImageFormat::Png},
                        Case{"g.tif", ImageFormat::Tiff}, Case{"g.bmp", ImageFormat::Bmp}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    if (c.format == ImageFormat::Bmp) {
      test::write_text(path, test::rgb_bmp(40, 30));
    } else {
      save_gradient(path, 40, 30);
    }
    Image img = open_image(path, c.format);
    ASSERT_TRUE(img);
    EXPECT_EQ(img.width(), 40u);
    EXPECT_EQ(img.height(), 30u);
    EXPECT_FALSE(img.quarter_turn());
    Image thumb = upright(thumbnail_rgb(img, 20, 15));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb.width(), 20u);
    EXPECT_EQ(thumb.height(), 15u);
    auto jpeg = encode_jpeg(thumb, 75);
    ASSERT_TRUE(jpeg.ok()) << jpeg.error();
    EXPECT_GT(jpeg.value().size(), 4u);
    auto grey = decode_grey(open_image(path, c.format));
    ASSERT_TRUE(grey.has_value());
    EXPECT_EQ(grey->width, 40u);
    EXPECT_EQ(grey->height, 30u);
    EXPECT_EQ(grey->pixels.size(), 40u * 30u);
  }
}

TEST(Images, AJpegDecodedAtReducedSizeHasItsSidesDividedRoundedDown) {
  test::TempDir dir;
  const std::string path = dir / "odd.jpg";
  save_gradient(path, 121, 81);
  struct Case {
    int shrink;
    std::uint32_t w, h;
  };
  for (const Case& c : {Case{2, 60, 40}, Case{4, 30, 20}, Case{8, 15, 10}}) {
    SCOPED_TRACE(c.shrink);
    Image img = open_image(path, ImageFormat::Jpeg, c.shrink);
    ASSERT_TRUE(img);
    EXPECT_EQ(img.width(), c.w);
    EXPECT_EQ(img.height(), c.h);
    auto grey = decode_grey(std::move(img));
    ASSERT_TRUE(grey.has_value());
    EXPECT_EQ(grey->pixels.size(), std::size_t{c.w} * c.h);
  }
}

TEST(Images, AFileIsReadOnlyAsTheFormatItsNameStatesAndWholeEnoughForItsHeader) {
  test::TempDir dir;
  save_gradient(dir / "real.jpg", 16, 16);
  save_gradient(dir / "real.png", 16, 16);
  save_gradient(dir / "real.tif", 16, 16);
  test::write_text(dir / "real.bmp", test::rgb_bmp(16, 16));
  const std::string gif = std::string("GIF89a\x10\0\x10\0\0\0\0", 13);
  const std::string webp = std::string("RIFF\x40\0\0\0WEBPVP8L\x20\0\0\0", 20);
  fs::create_directory(dir / "folder.jpg");
  struct Case {
    std::string what;
    std::string bytes;  // the file's content; none for the folder
    ImageFormat format;
  };
  auto prefix = [&](const char* name, ImageFormat f) {
    return test::read_text(dir / name).substr(0, min_header_bytes(f) - 1);
  };
  const std::vector<Case> cases = {
      {"a PNG named as a JPEG", test::read_text(dir / "real.png"), ImageFormat::Jpeg},
      {"a JPEG named as a PNG", test::read_text(dir / "real.jpg"), ImageFormat::Png},
      {"a BMP named as a TIFF", test::read_text(dir / "real.bmp"), ImageFormat::Tiff},
      {"a TIFF named as a BMP", test::read_text(dir / "real.tif"), ImageFormat::Bmp},
      {"a PNG named as a GIF", test::read_text(dir / "real.png"), ImageFormat::Gif},
      {"a JPEG named as a WebP", test::read_text(dir / "real.jpg"), ImageFormat::Webp},
      {"a JPEG short of its header", prefix("real.jpg", ImageFormat::Jpeg), ImageFormat::Jpeg},
      {"a PNG short of its header", prefix("real.png", ImageFormat::Png), ImageFormat::Png},
      {"a TIFF short of its header", prefix("real.tif", ImageFormat::Tiff), ImageFormat::Tiff},
      {"a BMP short of its header", prefix("real.bmp", ImageFormat::Bmp), ImageFormat::Bmp},
      {"a GIF short of its header", gif.substr(0, 12), ImageFormat::Gif},
      {"a WebP short of its header", webp.substr(0, 19), ImageFormat::Webp},
      {"an empty file", "", ImageFormat::Png},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / ("case" + std::to_string(n++));
    test::write_text(path, c.bytes);
    EXPECT_FALSE(open_image(path, c.format));
  }
  SCOPED_TRACE("a folder");
  EXPECT_FALSE(open_image(dir / "folder.jpg", ImageFormat::Jpeg));
  // The originals themselves open.
  EXPECT_TRUE(open_image(dir / "real.png", ImageFormat::Png));
  EXPECT_TRUE(open_image(dir / "real.bmp", ImageFormat::Bmp));
}

TEST(Images, EveryOrientationIsTurnedUprightMirrorsIncluded) {
  test::TempDir dir;
  // Stored 3 x 2, every pixel its own grey.
  constexpr int W = 3, H = 2;
  const std::string stored = {
      0, 50, 100, static_cast<char>(150), static_cast<char>(200), static_cast<char>(250)};
  auto at = [&](int x, int y) { return static_cast<unsigned char>(stored[y * W + x]); };
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE("orientation " + std::to_string(o));
    const std::string path = dir / ("o" + std::to_string(o) + ".tif");
    test::write_text(path, test::grey_tiff(W, H, stored, o));
    Image img = open_image(path, ImageFormat::Tiff);
    ASSERT_TRUE(img);
    EXPECT_EQ(img.quarter_turn(), o >= 5);
    if (running_under_wine()) continue;
    auto shown = decode_grey(upright(std::move(img)));
    ASSERT_TRUE(shown.has_value());
    const int dw = o >= 5 ? H : W, dh = o >= 5 ? W : H;
    ASSERT_EQ(shown->width, static_cast<std::uint32_t>(dw));
    ASSERT_EQ(shown->height, static_cast<std::uint32_t>(dh));
    for (int y = 0; y < dh; ++y) {
      for (int x = 0; x < dw; ++x) {
        // The stored pixel each shown one comes from, as EXIF defines the orientations.
        int sx = x, sy = y;
        switch (o) {
          case 2: sx = W - 1 - x; break;
          case 3: sx = W - 1 - x, sy = H - 1 - y; break;
          case 4: sy = H - 1 - y; break;
          case 5: sx = y, sy = x; break;
          case 6: sx = y, sy = H - 1 - x; break;
          case 7: sx = W - 1 - y, sy = H - 1 - x; break;
          case 8: sx = W - 1 - y, sy = x; break;
        }
        EXPECT_NEAR(shown->pixels[static_cast<std::size_t>(y * dw + x)], at(sx, sy), 2)
            << "at " << x << "," << y;
      }
    }
  }
  // The orientation was read above; only the turning is left out.
  if (running_under_wine())
    GTEST_SKIP() << "wine: WIC's flip-rotator only flips vertically (E_NOTIMPL for turns and "
                    "mirrors)";
}

TEST(Images, AThreadEndsItsImageWorkAndTheOthersCarryOn) {
  test::TempDir dir;
  const std::string path = dir / "t.png";
  save_gradient(path, 8, 8);
  std::thread([] { end_image_thread(); }).join();  // one that never decoded
  std::optional<GreyImage> there;
  std::thread([&] {
    there = decode_grey(open_image(path, ImageFormat::Png));
    end_image_thread();
  }).join();
  EXPECT_TRUE(there.has_value());
  EXPECT_TRUE(decode_grey(open_image(path, ImageFormat::Png)).has_value());
}
