// Small JPEG previews as data URLs and image sizes from the header, for the file views.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/result.h"

namespace tolvaris {

// A picture's sides in pixels; written as [width, height].
struct ImageSize {
  std::uint32_t width{};
  std::uint32_t height{};
  static constexpr bool as_array = true;
  static constexpr void fields(auto& r, auto&& f) {
    f("width", r.width);
    f("height", r.height);
  }
  bool operator==(const ImageSize&) const = default;
};

// The thumbnail edge: `max` clamped to 48..512 pixels.
std::uint32_t thumb_edge(std::uint32_t max);

// Width and height that fit `width` x `height` into an `edge` square, keeping the aspect
// ratio (small images are enlarged); each rounded half away from zero and at least 1.
ImageSize thumb_size(std::uint32_t width, std::uint32_t height, std::uint32_t edge);

// The JPEG decoder's reduction for a thumbnail: the largest of 8, 4 and 2 whose reduced image
// (sides rounded down, as the image library makes them) still covers `thumb_width` x
// `thumb_height`, else 1.
int thumb_jpeg_shrink(std::uint32_t width, std::uint32_t height, std::uint32_t thumb_width,
                      std::uint32_t thumb_height);

// "data:image/jpeg;base64,..." of a quality-75 JPEG fitting the edge, turned upright by the
// picture's orientation tag and keeping its upright proportions.
Result<std::string> image_thumb(const std::string& path, std::uint32_t max);

// Width and height from the header as the picture is shown upright (sides swapped for the
// quarter-turn orientations 5 to 8); no pixels decoded. None when the file cannot be opened as
// the format its extension names.
std::optional<ImageSize> image_size(const std::string& path);

// The sides of the picture as shown upright, from the header; no pixels are decoded.
Result<ImageSize> image_dims(const std::string& path);

}  // namespace tolvaris
