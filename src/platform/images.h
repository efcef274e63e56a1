// The image module: a picture is opened by the loader its file name's extension states and by no
// other, so a file is never decoded as a format its name does not state; then its header is
// read, it is decoded to grey for hashing, made into a thumbnail, turned upright, encoded as a
// JPEG. Pictures whose header claims more pixels than the cap are refused before any decoding,
// and files too short to hold their format's header before any reader sees them. Here libvips
// does the work (platform/posix/images.cpp); on Windows, WIC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tolvaris {

enum class ImageFormat : std::uint8_t { Jpeg, Png, Gif, Tiff, Webp, Bmp };

// Most pixels decoded at full size; a larger header is refused.
inline constexpr std::uint64_t MAX_DECODE_PIXELS = 50'000'000;

// The part of the file name after its last "." lower-cased; none when the name has no "." (or
// only a leading one) or the extension is not valid UTF-8.
std::optional<std::string> file_extension(std::string_view path);
// The format an extension names (jpg, jpeg, png, gif, bmp, tif, tiff, webp); none otherwise.
std::optional<ImageFormat> image_format(std::string_view path);
// The fewest bytes a file of the format can hold and still name a picture: signature plus the
// header that gives its size. A shorter file is refused before any reader sees it (some take a
// header for granted: libvips ends the process on an empty GIF or WebP).
std::size_t min_header_bytes(ImageFormat format);

// One picture of the system's image library: opened (only its header read until pixels are
// asked for) or made from another by a step below. Owned; moved, never copied. Empty when the
// opening or the step failed.
class Image {
 public:
  // Each system's own picture, defined by its implementation.
  struct Native;

  Image() noexcept;
  explicit Image(std::unique_ptr<Native> native) noexcept;
  Image(Image&&) noexcept;
  Image& operator=(Image&&) noexcept;
  ~Image();

  explicit operator bool() const noexcept { return native_ != nullptr; }
  // The sides in pixels as stored, from the header; only of a picture that is not empty.
  std::uint32_t width() const;
  std::uint32_t height() const;
  // True when the orientation tag turns the picture a quarter (5 to 8): shown upright, its
  // sides swap.
  bool quarter_turn() const;

  // Non-owning; null when empty. For the system's implementation only.
  Native* native() const noexcept { return native_.get(); }

 private:
  std::unique_ptr<Native> native_;
};

// Opens the picture with its format's loader. A file that is not a regular file (a FIFO, a
// device) or is shorter than its format's header is refused unread. `jpeg_shrink` (1, 2, 4 or
// 8) decodes JPEGs at reduced size, the sides divided by it.
Image open_image(const std::string& path, ImageFormat format, int jpeg_shrink = 1);

// An 8-bit grey picture.
struct GreyImage {
  std::uint32_t width{};
  std::uint32_t height{};
  std::vector<std::uint8_t> pixels;  // row by row
};

// The whole picture decoded to 8-bit grey, alpha ignored; none for a damaged picture or one of
// more than MAX_DECODE_PIXELS.
std::optional<GreyImage> decode_grey(Image image);

// The picture resampled (Lanczos3) to exactly `width` x `height` as stored, not yet turned
// upright: 8-bit sRGB without alpha, decoded into memory, so damaged data fails here and not in
// a later step. Empty on failure.
Image thumbnail_rgb(const Image& image, std::uint32_t width, std::uint32_t height);

// The picture turned upright by its orientation tag (all eight, mirrors included). Empty on
// failure.
Image upright(Image image);

// The bytes of a JPEG file of the picture at `quality` (1 to 100), its metadata left out; or the
// encoder's description of the failure ("JPEG encoding failed" when it gives none).
Result<std::vector<unsigned char>> encode_jpeg(const Image& image, int quality);

// A decoding thread's last step: frees what the image library keeps for the calling thread.
// Safe in a thread that never decoded, in a process where nothing has used the library yet.
void end_image_thread();

}  // namespace tolvaris
