// Photo-like test pictures for the image benchmarks: smooth scenes with fine grain, so JPEG
// decoding costs what it costs on real photos. Not used by the product.
#pragma once

#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/vips_image.h"

namespace bench {

// Scene `k` at w x h, saved as a JPEG of quality `q`; false on failure.
inline bool save_photo(const std::string& path, int w, int h, unsigned k, int q = 90) {
  if (!tolvaris::vips_ready()) return false;
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(w) * h * 3);
  std::uint32_t grain = 2463534242u + k;
  const double a = 5.0 + k % 7, b = 2.0 + k % 5, c = 9.0 + (k * 3) % 11;
  for (int y = 0; y < h; ++y) {
    double fy = static_cast<double>(y) / h;
    for (int x = 0; x < w; ++x) {
      double fx = static_cast<double>(x) / w;
      grain ^= grain << 13;
      grain ^= grain >> 17;
      grain ^= grain << 5;
      double n = static_cast<double>(grain & 15) - 7.5;
      double v = 128 + 60 * std::sin(fx * a + fy * b + k) + 45 * std::cos(fx * fx * c - fy * 3.0);
      std::uint8_t* p = buf.data() + (static_cast<std::size_t>(y) * w + x) * 3;
      p[0] = static_cast<std::uint8_t>(std::clamp(v + n, 0.0, 255.0));
      p[1] = static_cast<std::uint8_t>(std::clamp(255 - v / 2 + n, 0.0, 255.0));
      p[2] = static_cast<std::uint8_t>(std::clamp(v / 3 + 40 * fy + n, 0.0, 255.0));
    }
  }
  tolvaris::VipsRef img(
      vips_image_new_from_memory_copy(buf.data(), buf.size(), w, h, 3, VIPS_FORMAT_UCHAR));
  return img && vips_jpegsave(img.get(), path.c_str(), "Q", q, nullptr) == 0;
}

}  // namespace bench
