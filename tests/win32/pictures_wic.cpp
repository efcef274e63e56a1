// Test pictures through WIC (support/pictures.h). WIC has no WebP encoder: a WebP is written by
// hand, lossless, each sample made black or full.
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/win32/wide.h"
#include "support/pictures.h"

namespace tolvaris::test {

namespace {

template <class T>
struct Held {
  T* p = nullptr;
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
};

// COM for the calling thread while a fixture step runs.
class ComScope {
 public:
  ComScope() : hr_(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    if (SUCCEEDED(hr_)) ::CoUninitialize();
  }

 private:
  HRESULT hr_;
};

bool make_factory(Held<IWICImagingFactory>& f) {
  return SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWICImagingFactory, reinterpret_cast<void**>(&f.p)));
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(std::filesystem::path(to_wide(path)), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string extension_of(const std::string& path) {
  std::string ext = std::filesystem::path(to_wide(path)).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// WIC's own pixel format for `bands` samples, and the samples in its order (blue first).
const GUID& wic_format(int bands) {
  return bands == 1   ? GUID_WICPixelFormat8bppGray
         : bands == 4 ? GUID_WICPixelFormat32bppBGRA
                      : GUID_WICPixelFormat24bppBGR;
}
std::vector<BYTE> wic_order(const Pixels& p) {
  std::vector<BYTE> out(p.samples.begin(), p.samples.end());
  if (p.bands >= 3) {
    for (std::size_t i = 0; i + 2 < out.size(); i += static_cast<std::size_t>(p.bands)) {
      std::swap(out[i], out[i + 2]);
    }
  }
  return out;
}
void from_wic_order(Pixels& p) {
  if (p.bands < 3) return;
  for (std::size_t i = 0; i + 2 < p.samples.size(); i += static_cast<std::size_t>(p.bands)) {
    std::swap(p.samples[i], p.samples[i + 2]);
  }
}

// A lossless WebP of `p`: every prefix code a simple one of the two symbols 0 and 255 (or of one
// symbol), so each sample takes one bit.
std::string two_level_webp(const Pixels& p) {
  std::string data;
  std::uint64_t acc = 0;
  int used = 0;
  auto bits = [&](std::uint32_t v, int n) {
    acc |= static_cast<std::uint64_t>(v) << used;
    used += n;
    while (used >= 8) {
      data += static_cast<char>(acc & 0xFF);
      acc >>= 8;
      used -= 8;
    }
  };
  const bool alpha = p.bands == 4;
  data += '\x2F';
  bits(static_cast<std::uint32_t>(p.width - 1), 14);
  bits(static_cast<std::uint32_t>(p.height - 1), 14);
  bits(alpha ? 1 : 0, 1);
  bits(0, 3);  // version
  bits(0, 1);  // no transform
  bits(0, 1);  // no colour cache
  bits(0, 1);  // no meta prefix codes
  auto two_symbols = [&] {
    bits(1, 1), bits(1, 1), bits(0, 1), bits(0, 1);  // simple, two, first in one bit: 0
    bits(255, 8);
  };
  two_symbols();  // green
  two_symbols();  // red
  two_symbols();  // blue
  if (alpha) {
    two_symbols();
  } else {
    bits(1, 1), bits(0, 1), bits(1, 1), bits(255, 8);  // simple, one symbol in eight bits: 255
  }
  bits(1, 1), bits(0, 1), bits(0, 1), bits(0, 1);  // distance: one symbol, 0
  auto level = [&](int x, int y, int band) { return p.at(x, y, band) >= 128 ? 1u : 0u; };
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const int g = p.bands >= 3 ? 1 : 0, b = p.bands >= 3 ? 2 : 0;
      bits(level(x, y, g), 1), bits(level(x, y, 0), 1), bits(level(x, y, b), 1);
      if (alpha) bits(level(x, y, 3), 1);
    }
  }
  if (used > 0) bits(0, 8 - used);
  auto u32 = [](std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
  };
  std::string chunk = "VP8L" + u32(static_cast<std::uint32_t>(data.size())) + data;
  if (data.size() % 2) chunk += '\0';
  return "RIFF" + u32(static_cast<std::uint32_t>(4 + chunk.size())) + "WEBP" + chunk;
}

}  // namespace

void save_gradient(const std::string& path, int w, int h, int orientation) {
  // Red runs along x, green down y.
  Pixels p(w, h, 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      p.at(x, y, 0) = static_cast<std::uint8_t>(x & 0xFF);
      p.at(x, y, 1) = static_cast<std::uint8_t>(y & 0xFF);
      p.at(x, y, 2) = static_cast<std::uint8_t>((x + y) / 2 & 0xFF);
    }
  }
  save_pixels(p, path, orientation);
}

void save_pixels(const Pixels& pixels, const std::string& path, int orientation) {
  std::filesystem::create_directories(std::filesystem::path(to_wide(path)).parent_path());
  const std::string ext = extension_of(path);
  if (ext == ".webp") {
    ASSERT_EQ(orientation, 0) << "orientation is written into JPEGs only";
    std::ofstream(std::filesystem::path(to_wide(path)), std::ios::binary) << two_level_webp(pixels);
    return;
  }
  const GUID& container = ext == ".jpg" || ext == ".jpeg"   ? GUID_ContainerFormatJpeg
                          : ext == ".png"                   ? GUID_ContainerFormatPng
                          : ext == ".gif"                   ? GUID_ContainerFormatGif
                          : ext == ".tif" || ext == ".tiff" ? GUID_ContainerFormatTiff
                                                            : GUID_NULL;
  ASSERT_NE(container, GUID_NULL) << "no fixture writer for " << path;
  {
    ComScope com;
    Held<IWICImagingFactory> f;
    ASSERT_TRUE(make_factory(f));
    std::vector<BYTE> samples = wic_order(pixels);
    const UINT stride = static_cast<UINT>(pixels.width * pixels.bands);
    Held<IWICBitmap> bitmap;
    ASSERT_HRESULT_SUCCEEDED(
        f->CreateBitmapFromMemory(static_cast<UINT>(pixels.width), static_cast<UINT>(pixels.height),
                                  wic_format(pixels.bands), stride,
                                  static_cast<UINT>(samples.size()), samples.data(), &bitmap.p));
    Held<IWICStream> stream;
    ASSERT_HRESULT_SUCCEEDED(f->CreateStream(&stream.p));
    ASSERT_HRESULT_SUCCEEDED(
        stream->InitializeFromFilename(win32_path(path).c_str(), GENERIC_WRITE));
    Held<IWICBitmapEncoder> encoder;
    ASSERT_HRESULT_SUCCEEDED(f->CreateEncoder(container, nullptr, &encoder.p));
    ASSERT_HRESULT_SUCCEEDED(encoder->Initialize(stream.p, WICBitmapEncoderNoCache));
    Held<IWICBitmapFrameEncode> frame;
    Held<IPropertyBag2> props;
    ASSERT_HRESULT_SUCCEEDED(encoder->CreateNewFrame(&frame.p, &props.p));
    ASSERT_HRESULT_SUCCEEDED(frame->Initialize(props.p));
    ASSERT_HRESULT_SUCCEEDED(
        frame->SetSize(static_cast<UINT>(pixels.width), static_cast<UINT>(pixels.height)));
    // The encoder answers with the format it takes; the samples are converted to it.
    WICPixelFormatGUID format = wic_format(pixels.bands);
    ASSERT_HRESULT_SUCCEEDED(frame->SetPixelFormat(&format));
    Held<IWICPalette> palette;
    if (format == GUID_WICPixelFormat8bppIndexed) {
      ASSERT_HRESULT_SUCCEEDED(f->CreatePalette(&palette.p));
      ASSERT_HRESULT_SUCCEEDED(palette->InitializeFromBitmap(bitmap.p, 256, FALSE));
      ASSERT_HRESULT_SUCCEEDED(frame->SetPalette(palette.p));
    }
    Held<IWICFormatConverter> converted;
    ASSERT_HRESULT_SUCCEEDED(f->CreateFormatConverter(&converted.p));
    ASSERT_HRESULT_SUCCEEDED(converted->Initialize(bitmap.p, format, WICBitmapDitherTypeNone,
                                                   palette.p, 0.0, WICBitmapPaletteTypeCustom));
    ASSERT_HRESULT_SUCCEEDED(frame->WriteSource(converted.p, nullptr));
    ASSERT_HRESULT_SUCCEEDED(frame->Commit());
    ASSERT_HRESULT_SUCCEEDED(encoder->Commit());
  }
  if (orientation != 0) {
    ASSERT_EQ(container, GUID_ContainerFormatJpeg) << "orientation is written into JPEGs only";
    std::string tagged = with_exif_orientation(file_bytes(path), orientation);
    std::ofstream(std::filesystem::path(to_wide(path)), std::ios::binary) << tagged;
  }
}

Pixels resized(const Pixels& pixels, double scale) {
  ComScope com;
  Held<IWICImagingFactory> f;
  Pixels out;
  EXPECT_TRUE(make_factory(f));
  if (!f.p) return out;
  std::vector<BYTE> samples = wic_order(pixels);
  Held<IWICBitmap> bitmap;
  Held<IWICBitmapScaler> scaler;
  const int w = std::max(1, static_cast<int>(std::lround(pixels.width * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(pixels.height * scale)));
  out = Pixels(w, h, pixels.bands);
  const bool made =
      SUCCEEDED(f->CreateBitmapFromMemory(
          static_cast<UINT>(pixels.width), static_cast<UINT>(pixels.height),
          wic_format(pixels.bands), static_cast<UINT>(pixels.width * pixels.bands),
          static_cast<UINT>(samples.size()), samples.data(), &bitmap.p)) &&
      SUCCEEDED(f->CreateBitmapScaler(&scaler.p)) &&
      SUCCEEDED(scaler->Initialize(bitmap.p, static_cast<UINT>(w), static_cast<UINT>(h),
                                   WICBitmapInterpolationModeFant)) &&
      SUCCEEDED(scaler->CopyPixels(nullptr, static_cast<UINT>(w * pixels.bands),
                                   static_cast<UINT>(out.samples.size()), out.samples.data()));
  EXPECT_TRUE(made) << "WIC could not resize the picture";
  from_wic_order(out);
  return out;
}

std::optional<Pixels> load_jpeg(std::string_view bytes) {
  ComScope com;
  Held<IWICImagingFactory> f;
  if (!make_factory(f)) return std::nullopt;
  std::vector<BYTE> copy(bytes.begin(), bytes.end());
  Held<IWICStream> stream;
  Held<IWICBitmapDecoder> decoder;
  Held<IWICBitmapFrameDecode> frame;
  WICPixelFormatGUID native{};
  UINT w = 0, h = 0;
  if (copy.empty() || FAILED(f->CreateStream(&stream.p)) ||
      FAILED(stream->InitializeFromMemory(copy.data(), static_cast<DWORD>(copy.size()))) ||
      FAILED(f->CreateDecoder(GUID_ContainerFormatJpeg, nullptr, &decoder.p)) ||
      FAILED(decoder->Initialize(stream.p, WICDecodeMetadataCacheOnDemand)) ||
      FAILED(decoder->GetFrame(0, &frame.p)) || FAILED(frame->GetSize(&w, &h)) ||
      FAILED(frame->GetPixelFormat(&native))) {
    return std::nullopt;
  }
  // The samples the file holds: grey, colour, or the four inks of CMYK.
  const int bands = native == GUID_WICPixelFormat8bppGray    ? 1
                    : native == GUID_WICPixelFormat32bppCMYK ? 4
                                                             : 3;
  Pixels p(static_cast<int>(w), static_cast<int>(h), bands);
  Held<IWICFormatConverter> converted;
  if (FAILED(f->CreateFormatConverter(&converted.p)) ||
      FAILED(converted->Initialize(frame.p, wic_format(bands), WICBitmapDitherTypeNone, nullptr,
                                   0.0, WICBitmapPaletteTypeCustom)) ||
      FAILED(converted->CopyPixels(nullptr, w * static_cast<UINT>(bands),
                                   static_cast<UINT>(p.samples.size()), p.samples.data()))) {
    return std::nullopt;
  }
  from_wic_order(p);
  return p;
}

}  // namespace tolvaris::test
