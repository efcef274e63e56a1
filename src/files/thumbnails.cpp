#include "files/thumbnails.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "lib/text.h"
#include "platform/images.h"

namespace tolvaris {

namespace {

constexpr const char* READ_FAILED = "Could not read image";
constexpr const char* SIZE_FAILED = "Could not read image size";
// The JPEG quality of a thumbnail.
constexpr int THUMB_QUALITY = 75;

bool refused_extension(const std::string& path) {
  auto ext = file_extension(path);
  return ext && (*ext == "heic" || *ext == "heif");
}

}  // namespace

std::uint32_t thumb_edge(std::uint32_t max) { return std::clamp<std::uint32_t>(max, 48, 512); }

ImageSize thumb_size(std::uint32_t width, std::uint32_t height, std::uint32_t edge) {
  double f = std::min(static_cast<double>(edge) / width, static_cast<double>(edge) / height);
  auto side = [&](std::uint32_t v) {
    return static_cast<std::uint32_t>(std::max(1.0, std::round(static_cast<double>(v) * f)));
  };
  return {side(width), side(height)};
}

int thumb_jpeg_shrink(std::uint32_t width, std::uint32_t height, std::uint32_t thumb_width,
                      std::uint32_t thumb_height) {
  for (std::uint32_t s : {8u, 4u, 2u}) {
    // The image library rounds a reduced side down (and must not be asked for a side of 0,
    // which the cover test rules out).
    if (width / s >= thumb_width && height / s >= thumb_height) return static_cast<int>(s);
  }
  return 1;
}

Result<std::string> image_thumb(const std::string& path, std::uint32_t max) {
  if (refused_extension(path)) return Error{READ_FAILED};
  auto format = image_format(path);
  if (!format) return Error{READ_FAILED};
  Image img = open_image(path, *format);
  if (!img) return Error{READ_FAILED};
  std::uint32_t w = img.width();
  std::uint32_t h = img.height();
  // A header claiming a huge picture is refused before decoding.
  if (w == 0 || h == 0 || static_cast<std::uint64_t>(w) * h > MAX_DECODE_PIXELS)
    return Error{READ_FAILED};
  // The thumbnail keeps the proportions of the picture as shown: a quarter turn (orientations
  // 5 to 8) swaps the stored sides, so the stored picture is sized to the swapped target and
  // turned afterwards.
  bool swap = img.quarter_turn();
  auto [tw, th] = swap ? thumb_size(h, w, thumb_edge(max)) : thumb_size(w, h, thumb_edge(max));
  std::uint32_t sw = swap ? th : tw;
  std::uint32_t sh = swap ? tw : th;

  // A JPEG is decoded at the smallest size that still covers the thumbnail (the DCT scales it
  // for nearly nothing), then resampled as any other image; a failed reduced decode gets a full
  // one, so what decodes at all still gives its thumbnail.
  Image pixels;
  int shrink = *format == ImageFormat::Jpeg ? thumb_jpeg_shrink(w, h, sw, sh) : 1;
  if (shrink > 1) pixels = thumbnail_rgb(open_image(path, *format, shrink), sw, sh);
  if (!pixels) pixels = thumbnail_rgb(img, sw, sh);
  pixels = upright(std::move(pixels));
  if (!pixels) return Error{READ_FAILED};
  auto jpeg = encode_jpeg(pixels, THUMB_QUALITY);
  if (!jpeg) return Error{jpeg.error()};
  return "data:image/jpeg;base64," + base64(jpeg.value());
}

std::optional<ImageSize> image_size(const std::string& path) {
  auto format = image_format(path);
  if (!format) return std::nullopt;
  Image img = open_image(path, *format);
  if (!img) return std::nullopt;
  std::uint32_t w = img.width();
  std::uint32_t h = img.height();
  // The size of the picture as shown: a quarter turn by its orientation tag swaps the sides.
  if (img.quarter_turn()) std::swap(w, h);
  return ImageSize{w, h};
}

Result<ImageSize> image_dims(const std::string& path) {
  if (refused_extension(path)) return Error{SIZE_FAILED};
  auto size = image_size(path);
  if (!size) return Error{SIZE_FAILED};
  return *size;
}

}  // namespace tolvaris
