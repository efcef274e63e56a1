// The image module (platform/images.h) through libvips and GLib. libvips starts once for the
// process with every loader we do not call blocked; a file is opened here, checked to be a
// regular file long enough for its format's header, and handed to that format's loader alone.
#include "platform/images.h"

#include <vips/vips.h>

#include <mutex>

#include "platform/open_file.h"
#include "platform/posix/vips_image.h"

namespace tolvaris {

struct Image::Native {
  VipsRef ref;
};

namespace {

// libvips and the libraries below it report through GLib's log; none of it belongs on stderr.
void drop_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

bool init_vips() {
  if (VIPS_INIT("tolvaris") != 0) return false;
  // The image libraries' own warnings (libpng, libjpeg, ...) arrive in this domain too.
  g_log_set_handler("VIPS",
                    static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                                G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG),
                    drop_log, nullptr);
  vips_block_untrusted_set(TRUE);
  vips_operation_block_set("VipsForeignLoad", TRUE);
  for (const char* loader :
       {"VipsForeignLoadJpeg", "VipsForeignLoadPng", "VipsForeignLoadNsgif", "VipsForeignLoadTiff",
        "VipsForeignLoadWebp", "VipsForeignLoadMagick"}) {
    vips_operation_block_set(loader, FALSE);
  }
  vips_cache_set_max(0);
  vips_concurrency_set(1);
  return true;
}

// The most recent libvips error text of this process, cleared after reading.
std::string take_vips_error() {
  std::string text = vips_error_buffer();
  vips_error_clear();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The libvips image of a picture; null when it is empty.
VipsImage* vips_of(const Image& image) { return image ? image.native()->ref.get() : nullptr; }

// The picture owning `ref`; empty when `ref` is.
Image image_of(VipsRef ref) {
  if (!ref) return Image();
  return Image(std::make_unique<Image::Native>(Image::Native{std::move(ref)}));
}

// Reads exactly `len` bytes at `offset`; false on a short file or an error.
bool read_exactly(const OpenFile& file, void* buf, std::size_t len, std::uint64_t offset) {
  auto* p = static_cast<char*>(buf);
  while (len > 0) {
    auto n = file.read_at(p, len, offset);
    if (!n || *n == 0) return false;
    p += *n;
    len -= *n;
    offset += *n;
  }
  return true;
}

std::int32_t le32(const unsigned char* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 |
                                   static_cast<std::uint32_t>(p[3]) << 24);
}

// ImageMagick picks its decoder from the content, and decodes the whole picture to read its
// header: a ".bmp" must start like a BMP, and its pixel count is checked from our own read of
// the header first. The file is handed over in memory, kept until the image is closed.
VipsRef open_bmp(const OpenFile& file, std::uint64_t file_size) {
  unsigned char head[26];
  if (!read_exactly(file, head, sizeof head, 0)) return VipsRef();
  if (head[0] != 'B' || head[1] != 'M') return VipsRef();
  std::int64_t w = le32(head + 18), h = le32(head + 22);
  if (h < 0) h = -h;
  if (w <= 0 || h == 0 || static_cast<std::uint64_t>(w * h) > MAX_DECODE_PIXELS) return VipsRef();
  void* data = g_try_malloc(file_size);
  if (data == nullptr) return VipsRef();
  if (!read_exactly(file, data, file_size, 0)) {
    g_free(data);
    return VipsRef();
  }
  VipsImage* out = nullptr;
  if (vips_magickload_buffer(data, file_size, &out, nullptr) != 0) {
    if (out != nullptr) g_object_unref(out);
    g_free(data);
    return VipsRef();
  }
  g_signal_connect(out, "postclose", G_CALLBACK(+[](VipsImage*, gpointer d) { g_free(d); }), data);
  return VipsRef(out);
}

VipsRef open_vips(const std::string& path, ImageFormat format, int jpeg_shrink) {
  if (!vips_ready()) return VipsRef();
  // Non-blocking open and a type check on the handle: a FIFO or device named like an image is
  // refused instead of hanging the reader.
  OpenFile file = OpenFile::open(path, true, ReadPattern::Whole);
  auto info = file ? file.info() : std::nullopt;
  if (!info || info->type != EntryType::File) return VipsRef();
  if (info->size.count() < min_header_bytes(format)) return VipsRef();
  if (format == ImageFormat::Bmp) {
    VipsRef bmp = open_bmp(file, info->size.count());
    vips_error_clear();
    return bmp;
  }
  // Takes its own copy of the descriptor.
  VipsSource* source = vips_source_new_from_descriptor(static_cast<int>(file.native()));
  if (source == nullptr) {
    vips_error_clear();
    return VipsRef();
  }
  VipsImage* out = nullptr;
  int rc = -1;
  switch (format) {
    case ImageFormat::Jpeg:
      rc = vips_jpegload_source(source, &out, "shrink", jpeg_shrink, "fail_on",
                                VIPS_FAIL_ON_TRUNCATED, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
      break;
    case ImageFormat::Png:
      rc = vips_pngload_source(source, &out, "fail_on", VIPS_FAIL_ON_TRUNCATED, "access",
                               VIPS_ACCESS_SEQUENTIAL, nullptr);
      break;
    case ImageFormat::Gif:
      rc = vips_gifload_source(source, &out, "fail_on", VIPS_FAIL_ON_TRUNCATED, "access",
                               VIPS_ACCESS_SEQUENTIAL, nullptr);
      break;
    case ImageFormat::Tiff:
      rc = vips_tiffload_source(source, &out, "fail_on", VIPS_FAIL_ON_TRUNCATED, "access",
                                VIPS_ACCESS_SEQUENTIAL, nullptr);
      break;
    case ImageFormat::Webp:
      rc = vips_webpload_source(source, &out, "fail_on", VIPS_FAIL_ON_TRUNCATED, "access",
                                VIPS_ACCESS_SEQUENTIAL, nullptr);
      break;
    case ImageFormat::Bmp: break;
  }
  g_object_unref(source);
  if (rc != 0) {
    if (out != nullptr) g_object_unref(out);
    vips_error_clear();
    return VipsRef();
  }
  return VipsRef(out);
}

std::uint64_t pixels_of(VipsImage* img) {
  return static_cast<std::uint64_t>(vips_image_get_width(img)) *
         static_cast<std::uint64_t>(vips_image_get_height(img));
}

// Full decode to 8-bit grey; alpha is ignored.
std::optional<GreyImage> to_grey(VipsImage* img) {
  if (img == nullptr || pixels_of(img) > MAX_DECODE_PIXELS) return std::nullopt;
  VipsImage* srgb = nullptr;
  if (vips_colourspace(img, &srgb, VIPS_INTERPRETATION_sRGB, nullptr) != 0) return std::nullopt;
  VipsRef s(srgb);
  VipsImage* bw = nullptr;
  if (vips_colourspace(s.get(), &bw, VIPS_INTERPRETATION_B_W, nullptr) != 0) return std::nullopt;
  VipsRef b(bw);
  VipsImage* band = nullptr;
  if (vips_extract_band(b.get(), &band, 0, nullptr) != 0) return std::nullopt;
  VipsRef e(band);
  VipsImage* u8 = nullptr;
  if (vips_cast_uchar(e.get(), &u8, nullptr) != 0) return std::nullopt;
  VipsRef c(u8);
  std::size_t len = 0;
  void* mem = vips_image_write_to_memory(c.get(), &len);
  if (mem == nullptr) return std::nullopt;
  GreyImage out;
  out.width = static_cast<std::uint32_t>(vips_image_get_width(c.get()));
  out.height = static_cast<std::uint32_t>(vips_image_get_height(c.get()));
  const auto* p = static_cast<const std::uint8_t*>(mem);
  if (len >= static_cast<std::size_t>(out.width) * out.height) {
    out.pixels.assign(p, p + static_cast<std::size_t>(out.width) * out.height);
  }
  g_free(mem);
  if (out.pixels.empty()) return std::nullopt;
  return out;
}

}  // namespace

VipsRef::~VipsRef() {
  if (img_ != nullptr) g_object_unref(img_);
}

bool vips_ready() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = init_vips(); });
  return ok;
}

Image::Image() noexcept = default;
Image::Image(std::unique_ptr<Native> native) noexcept : native_(std::move(native)) {}
Image::Image(Image&&) noexcept = default;
Image& Image::operator=(Image&&) noexcept = default;
Image::~Image() = default;

std::uint32_t Image::width() const {
  return static_cast<std::uint32_t>(vips_image_get_width(vips_of(*this)));
}

std::uint32_t Image::height() const {
  return static_cast<std::uint32_t>(vips_image_get_height(vips_of(*this)));
}

bool Image::quarter_turn() const { return vips_image_get_orientation_swap(vips_of(*this)); }

Image open_image(const std::string& path, ImageFormat format, int jpeg_shrink) {
  return image_of(open_vips(path, format, jpeg_shrink));
}

std::optional<GreyImage> decode_grey(Image image) {
  std::optional<GreyImage> out = to_grey(vips_of(image));
  // A failed step leaves its text behind; a decode for hashing never reports it.
  vips_error_clear();
  return out;
}

Image thumbnail_rgb(const Image& image, std::uint32_t width, std::uint32_t height) {
  if (!image) return Image();
  VipsImage* out = nullptr;
  // Turning upright is a step of its own, after sizing, so the target here is the stored one.
  if (vips_thumbnail_image(vips_of(image), &out, static_cast<int>(width), "height",
                           static_cast<int>(height), "size", VIPS_SIZE_FORCE, "no_rotate", TRUE,
                           nullptr) != 0) {
    vips_error_clear();
    return Image();
  }
  VipsRef thumb(out);
  // 8-bit RGB: sRGB, alpha dropped.
  VipsImage* srgb = nullptr;
  if (vips_colourspace(thumb.get(), &srgb, VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
    vips_error_clear();
    return Image();
  }
  VipsRef rgb(srgb);
  if (vips_image_get_bands(rgb.get()) > 3) {
    VipsImage* three = nullptr;
    if (vips_extract_band(rgb.get(), &three, 0, "n", 3, nullptr) != 0) {
      vips_error_clear();
      return Image();
    }
    rgb = VipsRef(three);
  }
  VipsImage* u8 = nullptr;
  if (vips_cast_uchar(rgb.get(), &u8, nullptr) != 0) {
    vips_error_clear();
    return Image();
  }
  VipsRef cast(u8);
  // Decode now, so damaged data counts as unreadable and only the encoder's own failures are
  // reported as such.
  VipsImage* mem = vips_image_copy_memory(cast.get());
  if (mem == nullptr) vips_error_clear();
  return image_of(VipsRef(mem));
}

Image upright(Image image) {
  if (!image) return image;
  VipsImage* out = nullptr;
  if (vips_autorot(vips_of(image), &out, nullptr) != 0) {
    vips_error_clear();
    return Image();
  }
  return image_of(VipsRef(out));
}

Result<std::vector<unsigned char>> encode_jpeg(const Image& image, int quality) {
  const std::string failed = "JPEG encoding failed";
  if (!image) return Error{failed};
  void* buf = nullptr;
  std::size_t len = 0;
  if (vips_jpegsave_buffer(vips_of(image), &buf, &len, "Q", quality, "strip", TRUE, nullptr) != 0) {
    std::string why = take_vips_error();
    return Error{why.empty() ? failed : why};
  }
  const auto* p = static_cast<const unsigned char*>(buf);
  std::vector<unsigned char> bytes(p, p + len);
  g_free(buf);
  return bytes;
}

void end_image_thread() {
  // Shutting down a library that was never started crashes, so it is started first (once).
  if (vips_ready()) vips_thread_shutdown();
}

}  // namespace tolvaris
