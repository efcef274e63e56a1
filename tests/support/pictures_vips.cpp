// Test pictures through libvips (support/pictures.h).
#include "support/pictures.h"

#include <gtest/gtest.h>

#include <vips/vips.h>

#include <filesystem>

#include "platform/posix/vips_image.h"

namespace tolvaris::test {

namespace {

VipsRef from_pixels(const Pixels& p) {
  EXPECT_TRUE(vips_ready());
  return VipsRef(vips_image_new_from_memory_copy(p.samples.data(), p.samples.size(), p.width,
                                                 p.height, p.bands, VIPS_FORMAT_UCHAR));
}

Pixels to_pixels(const VipsRef& img) {
  Pixels p;
  if (!img) return p;
  std::size_t size = 0;
  void* mem = vips_image_write_to_memory(img.get(), &size);
  if (mem == nullptr) return p;
  p.width = vips_image_get_width(img.get());
  p.height = vips_image_get_height(img.get());
  p.bands = vips_image_get_bands(img.get());
  const auto* bytes = static_cast<const std::uint8_t*>(mem);
  p.samples.assign(bytes, bytes + size);
  g_free(mem);
  return p;
}

}  // namespace

void save_gradient(const std::string& path, int w, int h, int orientation) {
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

void save_pixels(const Pixels& pixels, const std::string& path, int orientation) {
  VipsRef img = from_pixels(pixels);
  ASSERT_TRUE(img) << vips_error_buffer();
  if (orientation != 0) {
    // A copy of its own carries the tag, so the image made from memory is never changed.
    VipsImage* copy = nullptr;
    ASSERT_EQ(vips_copy(img.get(), &copy, nullptr), 0);
    img = VipsRef(copy);
    vips_image_set_int(img.get(), VIPS_META_ORIENTATION, orientation);
  }
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_EQ(vips_image_write_to_file(img.get(), path.c_str(), nullptr), 0) << vips_error_buffer();
}

Pixels resized(const Pixels& pixels, double scale) {
  VipsRef img = from_pixels(pixels);
  VipsImage* out = nullptr;
  EXPECT_EQ(vips_resize(img.get(), &out, scale, nullptr), 0);
  return to_pixels(VipsRef(out));
}

std::optional<Pixels> load_jpeg(std::string_view bytes) {
  if (!vips_ready()) return std::nullopt;
  VipsImage* img = nullptr;
  if (vips_jpegload_buffer(const_cast<char*>(bytes.data()), bytes.size(), &img, nullptr) != 0) {
    return std::nullopt;
  }
  Pixels p = to_pixels(VipsRef(img));
  if (p.samples.empty()) return std::nullopt;
  return p;
}

}  // namespace tolvaris::test
