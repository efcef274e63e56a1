// The image module's part that is the same on every system: which loader a file name picks.
#include "platform/images.h"

#include "platform/paths.h"
#include "platform/utf8.h"

namespace tolvaris {

std::optional<std::string> file_extension(std::string_view path) {
  std::string_view name = file_name(path);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string_view ext = name.substr(dot + 1);
  if (!is_valid_utf8(ext)) return std::nullopt;
  // Our extensions are ASCII and no non-ASCII letter lower-cases into an ASCII one of theirs,
  // so ASCII lower-casing matches as Unicode lower-casing would.
  std::string lower(ext);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::optional<ImageFormat> image_format(std::string_view path) {
  auto ext = file_extension(path);
  if (!ext) return std::nullopt;
  if (*ext == "jpg" || *ext == "jpeg") return ImageFormat::Jpeg;
  if (*ext == "png") return ImageFormat::Png;
  if (*ext == "gif") return ImageFormat::Gif;
  if (*ext == "bmp") return ImageFormat::Bmp;
  if (*ext == "tif" || *ext == "tiff") return ImageFormat::Tiff;
  if (*ext == "webp") return ImageFormat::Webp;
  return std::nullopt;
}

}  // namespace tolvaris
