// Test pictures through libvips (support/pictures.h).
#include "support/pictures.h"

#include <gtest/gtest.h>

#include <vips/vips.h>

#include "platform/posix/vips_image.h"

namespace tolvaris::test {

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

}  // namespace tolvaris::test
