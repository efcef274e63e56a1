// Test pictures made on whichever system the tests run: a saved gradient through the system's
// own image library (support/pictures_vips.cpp here, win32/pictures_wic.cpp on Windows), and
// the few format details a fixture writes by hand.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// running_under_wine(): wine's WIC is not Windows' (no WebP codec, scaled JPEG decoding or JPEG
// orientation).
#include "support/system.h"

namespace tolvaris::test {

// A `w` x `h` gradient saved under `path` in the format its extension names (jpg, jpeg, png,
// gif, tif, tiff, webp), tagged with EXIF `orientation` when given (JPEG only).
void save_gradient(const std::string& path, int w, int h, int orientation = 0);

// A picture in memory: `bands` 8-bit samples a pixel (1 grey, 3 RGB, 4 RGB and alpha), row by
// row.
struct Pixels {
  int width = 0;
  int height = 0;
  int bands = 3;
  std::vector<std::uint8_t> samples;

  Pixels() = default;
  Pixels(int w, int h, int b)
      : width(w), height(h), bands(b), samples(static_cast<std::size_t>(w) * h * b) {}
  std::uint8_t& at(int x, int y, int band = 0) {
    return samples[(static_cast<std::size_t>(y) * width + x) * bands + band];
  }
  std::uint8_t at(int x, int y, int band = 0) const {
    return samples[(static_cast<std::size_t>(y) * width + x) * bands + band];
  }
};

// Grey noise about a mid grey, the same in each of `bands` (an alpha band too): a picture with
// detail everywhere.
inline Pixels noise(int w, int h, int bands = 3) {
  Pixels p(w, h, bands);
  std::mt19937 pick(w * 7919 + h);
  std::normal_distribution<double> grey(128.0, 30.0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const auto v = static_cast<std::uint8_t>(std::clamp(grey(pick), 0.0, 255.0));
      for (int b = 0; b < bands; ++b) p.at(x, y, b) = v;
    }
  }
  return p;
}

// `pixels` saved under `path` in the format its extension names (as save_gradient), tagged with
// EXIF `orientation` when given (JPEG only); the folders above it made as needed.
void save_pixels(const Pixels& pixels, const std::string& path, int orientation = 0);
// `pixels` resampled to `scale` times its sides by the system's image library.
Pixels resized(const Pixels& pixels, double scale);
// The picture held in the bytes of a JPEG file; none when they hold none.
std::optional<Pixels> load_jpeg(std::string_view bytes);

// `jpeg` (the bytes of a JPEG file) with an EXIF segment stating `orientation` right after its
// start-of-image marker.
inline std::string with_exif_orientation(const std::string& jpeg, int orientation) {
  // "Exif\0\0", then a little-endian TIFF header and one directory of one entry: the
  // orientation (tag 274, SHORT, count 1).
  std::string exif("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 24);
  exif += static_cast<char>(orientation);
  exif += std::string("\0\0\0\0\0\0\0", 7);  // the value's padding and no next directory
  const std::size_t len = exif.size() + 2;
  std::string app1 = "\xFF\xE1";
  app1 += static_cast<char>(len >> 8);
  app1 += static_cast<char>(len & 0xFF);
  return jpeg.substr(0, 2) + app1 + exif + jpeg.substr(2);
}

// A 24-bit BMP of `w` x `h` by hand (libvips writes none).
inline std::string rgb_bmp(int w, int h) {
  const int row = (w * 3 + 3) / 4 * 4;
  const auto data = static_cast<std::uint32_t>(row * h);
  std::string b;
  auto u16 = [&](std::uint32_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>(v >> 8 & 0xFF);
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  b += "BM";
  u32(54 + data), u32(0), u32(54);
  u32(40), u32(static_cast<std::uint32_t>(w)), u32(static_cast<std::uint32_t>(h)), u16(1), u16(24);
  u32(0), u32(data), u32(2835), u32(2835), u32(0), u32(0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < row; ++x) b += static_cast<char>((x * 7 + y * 13) & 0xFF);
  }
  return b;
}

// An uncompressed 8-bit grey TIFF of `w` x `h` (at most 255 each) holding `pixels` row by row
// and stating `orientation`: written by hand, so it is the same file on every system.
inline std::string grey_tiff(int w, int h, const std::string& pixels, int orientation) {
  std::string b = std::string("II*\0\x08\0\0\0", 8);
  auto u16 = [&](std::uint32_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>(v >> 8 & 0xFF);
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  constexpr std::uint32_t ENTRIES = 10;
  const std::uint32_t data_at = 8 + 2 + ENTRIES * 12 + 4;
  auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t value) {
    u16(tag);
    u16(type);
    u32(1);
    if (type == 3) {
      u16(value);
      u16(0);
    } else {
      u32(value);
    }
  };
  u16(ENTRIES);
  entry(256, 3, static_cast<std::uint32_t>(w));  // width
  entry(257, 3, static_cast<std::uint32_t>(h));  // length
  entry(258, 3, 8);                              // bits per sample
  entry(259, 3, 1);                              // no compression
  entry(262, 3, 1);                              // black is zero
  entry(273, 4, data_at);                        // the one strip's offset
  entry(274, 3, static_cast<std::uint32_t>(orientation));
  entry(277, 3, 1);                                          // samples per pixel
  entry(278, 3, static_cast<std::uint32_t>(h));              // rows per strip
  entry(279, 4, static_cast<std::uint32_t>(pixels.size()));  // the strip's bytes
  u32(0);                                                    // no next directory
  return b + pixels;
}

}  // namespace tolvaris::test
