// Small JPEG previews as data URLs and image sizes from the header, for the file views.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "lib/result.h"

namespace tolvaris {

// The thumbnail edge: `max` clamped to 48..512 pixels.
std::uint32_t thumb_edge(std::uint32_t max);

// Width and height that fit `width` x `height` into an `edge` square, keeping the aspect
// ratio (small images are enlarged); each rounded half away from zero and at least 1.
std::pair<std::uint32_t, std::uint32_t> thumb_size(std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t edge);

// "data:image/jpeg;base64,..." of a quality-75 JPEG fitting the edge.
Result<std::string> image_thumb(const std::string& path, std::uint32_t max);

// [width, height] from the header; no pixels are decoded.
Result<std::pair<std::uint32_t, std::uint32_t>> image_dims(const std::string& path);

}  // namespace tolvaris
