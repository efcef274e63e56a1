// The image module's header sizes, the same on every system. A file of its own: each system's
// loader needs them, and nothing else of the neutral part (which reaches the path functions).
#include "platform/images.h"

namespace tolvaris {

std::size_t min_header_bytes(ImageFormat format) {
  switch (format) {
    case ImageFormat::Jpeg: return 4;   // SOI and the first marker
    case ImageFormat::Png: return 33;   // signature and the IHDR chunk
    case ImageFormat::Gif: return 13;   // "GIF87a" or "GIF89a" and the logical screen descriptor
    case ImageFormat::Tiff: return 8;   // byte order, version and the first directory's offset
    case ImageFormat::Webp: return 20;  // "RIFF", size, "WEBP" and the first chunk's header
    case ImageFormat::Bmp: return 26;   // file header and the info header's sides
  }
  return 0;
}

}  // namespace tolvaris
