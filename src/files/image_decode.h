// Image loading through libvips. The loader is picked by the file's extension alone and every
// other loader is blocked, so a file is never decoded as a format its name does not state.
// Images whose header claims more pixels than the caps are refused before any decoding, and
// files too short to hold their format's header before any reader sees them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

typedef struct _VipsImage VipsImage;

namespace tolvaris {

enum class ImageFormat : std::uint8_t { Jpeg, Png, Gif, Tiff, Webp, Bmp };

// Most pixels decoded at full size; a larger header is refused.
inline constexpr std::uint64_t MAX_DECODE_PIXELS = 50'000'000;
// Most pixels a JPEG header may claim when it is decoded at reduced size.
inline constexpr std::uint64_t MAX_JPEG_HEADER_PIXELS = 400'000'000;

// The part of the file name after its last "." lower-cased; none when the name has no "." (or
// only a leading one) or the extension is not valid UTF-8.
std::optional<std::string> file_extension(std::string_view path);
// The format an extension names (jpg, jpeg, png, gif, bmp, tif, tiff, webp); none otherwise.
std::optional<ImageFormat> image_format(std::string_view path);

// Owns one reference to a libvips image.
class VipsRef {
 public:
  VipsRef() = default;
  explicit VipsRef(VipsImage* img) : img_(img) {}
  VipsRef(VipsRef&& o) noexcept : img_(std::exchange(o.img_, nullptr)) {}
  VipsRef& operator=(VipsRef&& o) noexcept {
    std::swap(img_, o.img_);
    return *this;
  }
  VipsRef(const VipsRef&) = delete;
  VipsRef& operator=(const VipsRef&) = delete;
  ~VipsRef();
  VipsImage* get() const { return img_; }
  explicit operator bool() const { return img_ != nullptr; }

 private:
  VipsImage* img_ = nullptr;
};

// libvips set up once for the process: loaders we do not call blocked, warnings kept off
// standard error, no operation cache, one libvips thread per call (we parallelise ourselves).
// False when libvips cannot start.
bool vips_ready();

// The most recent libvips error text of this process, cleared after reading.
std::string take_vips_error();

// Opens the image with its format's loader; only the header is read until pixels are asked
// for. `jpeg_shrink` (1, 2, 4 or 8) decodes JPEGs at reduced size.
VipsRef open_image(const std::string& path, ImageFormat format, int jpeg_shrink = 1);

// Width and height from the header as the picture is shown upright (sides swapped for the
// quarter-turn orientations 5 to 8); no pixels decoded.
std::optional<std::pair<std::uint32_t, std::uint32_t>> image_size(const std::string& path);

// An 8-bit grey picture.
struct GreyImage {
  std::uint32_t width{};
  std::uint32_t height{};
  std::vector<std::uint8_t> pixels;  // row by row
};

// Decodes for look-alike hashing: JPEGs by the largest DCT shrink (1/8 .. 1) that keeps at
// least 256 pixels on one axis, falling back to a full decode; other formats in full. None for
// an unreadable, damaged or oversized image.
std::optional<GreyImage> decode_grey_for_hash(const std::string& path, ImageFormat format);

// The JPEG shrink factor for an image of that size; never larger than either side.
int jpeg_shrink_for(std::uint32_t width, std::uint32_t height);

}  // namespace tolvaris
