#include "files/thumbnails.h"

#include <glib.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>

#include "files/image_decode.h"

namespace tolvaris {

namespace {

constexpr const char* READ_FAILED = "Could not read image";
constexpr const char* SIZE_FAILED = "Could not read image size";

bool refused_extension(const std::string& path) {
  auto ext = file_extension(path);
  return ext && (*ext == "heic" || *ext == "heif");
}

}  // namespace

std::uint32_t thumb_edge(std::uint32_t max) { return std::clamp<std::uint32_t>(max, 48, 512); }

std::pair<std::uint32_t, std::uint32_t> thumb_size(std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t edge) {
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

namespace {

// The decoded thumbnail as 8-bit RGB pixels in memory, `tw` x `th` as stored (not yet turned
// upright); none when decoding fails.
VipsRef thumb_pixels(const VipsRef& img, std::uint32_t tw, std::uint32_t th) {
  if (!img) return VipsRef();
  VipsImage* out = nullptr;
  // Turning upright is done by `upright` after sizing, so the target here is the stored one.
  if (vips_thumbnail_image(img.get(), &out, static_cast<int>(tw), "height", static_cast<int>(th),
                           "size", VIPS_SIZE_FORCE, "no_rotate", TRUE, nullptr) != 0) {
    vips_error_clear();
    return VipsRef();
  }
  VipsRef thumb(out);
  // 8-bit RGB: sRGB, alpha dropped.
  VipsImage* srgb = nullptr;
  if (vips_colourspace(thumb.get(), &srgb, VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
    vips_error_clear();
    return VipsRef();
  }
  VipsRef rgb(srgb);
  if (vips_image_get_bands(rgb.get()) > 3) {
    VipsImage* three = nullptr;
    if (vips_extract_band(rgb.get(), &three, 0, "n", 3, nullptr) != 0) {
      vips_error_clear();
      return VipsRef();
    }
    rgb = VipsRef(three);
  }
  VipsImage* u8 = nullptr;
  if (vips_cast_uchar(rgb.get(), &u8, nullptr) != 0) {
    vips_error_clear();
    return VipsRef();
  }
  VipsRef cast(u8);
  // Decode now, so damaged data counts as unreadable and only the encoder's own failures are
  // reported as such.
  VipsImage* mem = vips_image_copy_memory(cast.get());
  if (mem == nullptr) vips_error_clear();
  return VipsRef(mem);
}

// The pixels turned upright by their orientation tag (all eight, mirrors included).
VipsRef upright(VipsRef pixels) {
  if (!pixels) return pixels;
  VipsImage* out = nullptr;
  if (vips_autorot(pixels.get(), &out, nullptr) != 0) {
    vips_error_clear();
    return VipsRef();
  }
  return VipsRef(out);
}

}  // namespace

Result<std::string> image_thumb(const std::string& path, std::uint32_t max) {
  if (refused_extension(path)) return Error{READ_FAILED};
  auto format = image_format(path);
  if (!format) return Error{READ_FAILED};
  VipsRef img = open_image(path, *format);
  if (!img) return Error{READ_FAILED};
  std::uint32_t w = static_cast<std::uint32_t>(vips_image_get_width(img.get()));
  std::uint32_t h = static_cast<std::uint32_t>(vips_image_get_height(img.get()));
  // A header claiming a huge picture is refused before decoding.
  if (w == 0 || h == 0 || static_cast<std::uint64_t>(w) * h > MAX_DECODE_PIXELS)
    return Error{READ_FAILED};
  // The thumbnail keeps the proportions of the picture as shown: a quarter turn (orientations
  // 5 to 8) swaps the stored sides, so the stored picture is sized to the swapped target and
  // turned afterwards.
  bool swap = vips_image_get_orientation_swap(img.get());
  auto [tw, th] = swap ? thumb_size(h, w, thumb_edge(max)) : thumb_size(w, h, thumb_edge(max));
  std::uint32_t sw = swap ? th : tw;
  std::uint32_t sh = swap ? tw : th;

  // A JPEG is decoded at the smallest size that still covers the thumbnail (the DCT scales it
  // for nearly nothing), then resampled as any other image; a failed reduced decode gets a full
  // one, so what decodes at all still gives its thumbnail.
  VipsRef pixels;
  int shrink = *format == ImageFormat::Jpeg ? thumb_jpeg_shrink(w, h, sw, sh) : 1;
  if (shrink > 1) pixels = thumb_pixels(open_image(path, *format, shrink), sw, sh);
  if (!pixels) pixels = thumb_pixels(img, sw, sh);
  pixels = upright(std::move(pixels));
  if (!pixels) return Error{READ_FAILED};
  void* buf = nullptr;
  std::size_t len = 0;
  if (vips_jpegsave_buffer(pixels.get(), &buf, &len, "Q", 75, "strip", TRUE, nullptr) != 0) {
    std::string why = take_vips_error();
    return Error{why.empty() ? std::string("JPEG encoding failed") : why};
  }
  gchar* b64 = g_base64_encode(static_cast<const guchar*>(buf), len);
  g_free(buf);
  std::string url = std::string("data:image/jpeg;base64,") + b64;
  g_free(b64);
  return url;
}

Result<std::pair<std::uint32_t, std::uint32_t>> image_dims(const std::string& path) {
  if (refused_extension(path)) return Error{SIZE_FAILED};
  auto size = image_size(path);
  if (!size) return Error{SIZE_FAILED};
  return *size;
}

}  // namespace tolvaris
