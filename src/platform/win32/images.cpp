// The image module (platform/images.h) through WIC. One imaging factory serves the process; a
// file is opened here, checked to be a regular file long enough for its format's header, and
// handed through a stream over that handle to the decoder its extension names, never to one
// picked from the content.
//
// Thumbnails are resampled with WIC's high-quality cubic filter, the nearest it has to the
// Lanczos3 kernel of the POSIX side: thumbnail bytes (and grey values) differ between the
// systems, their sides do not.
#include "platform/images.h"

#include <windows.h>

#include <objbase.h>
#include <propidl.h>
#include <wincodec.h>

#include <algorithm>
#include <utility>

#include "platform/open_file.h"
#include "platform/win32/wide.h"

namespace tolvaris {

namespace {

// Owns one reference to a COM object.
template <class T>
class Com {
 public:
  Com() = default;
  Com(const Com& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  Com(Com&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Com& operator=(Com o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Com() {
    if (p_) p_->Release();
  }
  // Takes over a reference the caller holds.
  static Com adopt(T* p) {
    Com c;
    c.p_ = p;
    return c;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // The slot a creating call fills; what was held is released first.
  T** put() {
    *this = Com();
    return &p_;
  }
  // The same object through another of its interfaces; empty when it has none.
  template <class U>
  Com<U> as(REFIID iid) const {
    Com<U> u;
    if (p_) p_->QueryInterface(iid, reinterpret_cast<void**>(u.put()));
    return u;
  }

 private:
  T* p_ = nullptr;
};

// Scaled decoding in the codec itself; the cross compiler's wincodec.h does not declare it.
struct IWICBitmapSourceTransform : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* prc, UINT width, UINT height,
                                               WICPixelFormatGUID* format,
                                               WICBitmapTransformOptions transform, UINT stride,
                                               UINT size, BYTE* buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClosestSize(UINT* width, UINT* height) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID* format) = 0;
  virtual HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions transform,
                                                         BOOL* supported) = 0;
};
constexpr IID IID_SOURCE_TRANSFORM = {0x3b16811b,
                                      0x6a43,
                                      0x4ec9,
                                      {0xb7, 0x13, 0x3d, 0x5a, 0x0c, 0x13, 0xb9, 0x40}};
// Windows 10's filter (WICBitmapInterpolationModeHighQualityCubic), missing from the same header.
constexpr auto HIGH_QUALITY_CUBIC = static_cast<WICBitmapInterpolationMode>(4);

// The calling thread's part in COM: entered once, as a member of the process's multithreaded
// apartment, and left by end_image_thread().
struct ThreadCom {
  bool tried = false;
  bool entered = false;  // this thread's CoInitializeEx succeeded and is owed a CoUninitialize
  bool usable = false;
};
thread_local ThreadCom thread_com;

bool com_on_thread() {
  if (!thread_com.tried) {
    HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    thread_com.tried = true;
    thread_com.entered = SUCCEEDED(hr);
    // A thread its owner put in a single-threaded apartment can still call the factory, whose
    // objects take calls from either kind.
    thread_com.usable = SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
  }
  return thread_com.usable;
}

// The process's imaging factory, made on first use and kept to the end. The multithreaded
// apartment is held open for it, so a decoding thread leaving COM never takes WIC away from
// the others.
IWICImagingFactory* factory() {
  static IWICImagingFactory* const made = [] {
    CO_MTA_USAGE_COOKIE cookie{};
    ::CoIncrementMTAUsage(&cookie);  // never decremented: the factory lives as long
    IWICImagingFactory* f = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, reinterpret_cast<void**>(&f)))) {
      return static_cast<IWICImagingFactory*>(nullptr);
    }
    return f;
  }();
  return made;
}

// The factory for the calling thread; null when COM or WIC cannot start.
IWICImagingFactory* wic() { return com_on_thread() ? factory() : nullptr; }

// A read-only stream over an open file, which it owns: the decoder reads the file that was
// checked, not whatever its name points at by then.
class HandleStream final : public IStream {
 public:
  HandleStream(OpenFile file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
  HandleStream(const HandleStream&) = delete;
  HandleStream& operator=(const HandleStream&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
      *out = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ::InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = ::InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return n;
  }

  HRESULT STDMETHODCALLTYPE Read(void* buf, ULONG len, ULONG* got) override {
    ULONG total = 0;
    auto* p = static_cast<char*>(buf);
    while (total < len && pos_ < size_) {
      auto n = file_.read_at(p + total, len - total, pos_);
      if (!n) {
        if (got) *got = total;
        return STG_E_READFAULT;
      }
      if (*n == 0) break;
      total += static_cast<ULONG>(*n);
      pos_ += *n;
    }
    if (got) *got = total;
    return total < len ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override {
    return STG_E_ACCESSDENIED;
  }

  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* now) override {
    std::int64_t base = 0;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<std::int64_t>(pos_); break;
      case STREAM_SEEK_END: base = static_cast<std::int64_t>(size_); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    std::int64_t to = base + move.QuadPart;
    if (to < 0) return STG_E_INVALIDFUNCTION;
    pos_ = static_cast<std::uint64_t>(to);
    if (now) now->QuadPart = pos_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                   ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* st, DWORD) override {
    if (st == nullptr) return STG_E_INVALIDPOINTER;
    *st = STATSTG{};  // no name, whatever the flag asks: the stream has none to give
    st->type = STGTY_STREAM;
    st->cbSize.QuadPart = size_;
    st->grfMode = STGM_READ;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

 private:
  ~HandleStream() = default;

  LONG refs_ = 1;
  OpenFile file_;
  std::uint64_t size_;
  std::uint64_t pos_ = 0;
};

const GUID& container_of(ImageFormat format) {
  switch (format) {
    case ImageFormat::Jpeg: return GUID_ContainerFormatJpeg;
    case ImageFormat::Png: return GUID_ContainerFormatPng;
    case ImageFormat::Gif: return GUID_ContainerFormatGif;
    case ImageFormat::Tiff: return GUID_ContainerFormatTiff;
    case ImageFormat::Webp: return GUID_ContainerFormatWebp;
    case ImageFormat::Bmp: return GUID_ContainerFormatBmp;
  }
  return GUID_ContainerFormatBmp;
}

// The EXIF orientation (1 to 8) of a frame; 1 when it has none or it cannot be read.
int orientation_of(IWICBitmapFrameDecode* frame, ImageFormat format) {
  const wchar_t* query = format == ImageFormat::Jpeg   ? L"/app1/ifd/{ushort=274}"
                         : format == ImageFormat::Tiff ? L"/ifd/{ushort=274}"
                                                       : nullptr;
  if (query == nullptr) return 1;
  Com<IWICMetadataQueryReader> reader;
  if (FAILED(frame->GetMetadataQueryReader(reader.put()))) return 1;
  PROPVARIANT value;
  ::PropVariantInit(&value);
  int out = 1;
  if (SUCCEEDED(reader->GetMetadataByName(query, &value)) && value.vt == VT_UI2 &&
      value.uiVal >= 1 && value.uiVal <= 8) {
    out = value.uiVal;
  }
  ::PropVariantClear(&value);
  return out;
}

std::uint64_t pixels_of(std::uint32_t w, std::uint32_t h) {
  return static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
}

}  // namespace

struct Image::Native {
  Com<IWICBitmapSource> source;    // a decoder's frame, a transform over one, or pixels in memory
  Com<IWICBitmapDecoder> decoder;  // what the frame reads through, kept while it is
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int orientation = 1;
};

namespace {

IWICBitmapSource* source_of(const Image& image) {
  return image ? image.native()->source.get() : nullptr;
}

Image image_of(Com<IWICBitmapSource> source, std::uint32_t w, std::uint32_t h, int orientation,
               Com<IWICBitmapDecoder> decoder = {}) {
  if (!source) return Image();
  auto native = std::make_unique<Image::Native>();
  native->source = std::move(source);
  native->decoder = std::move(decoder);
  native->width = w;
  native->height = h;
  native->orientation = orientation;
  return Image(std::move(native));
}

// Bytes per pixel of a pixel format; 0 when WIC does not say or it is not whole bytes.
UINT bytes_per_pixel(IWICImagingFactory* f, const WICPixelFormatGUID& format) {
  Com<IWICComponentInfo> info;
  if (FAILED(f->CreateComponentInfo(format, info.put()))) return 0;
  auto pixel = info.as<IWICPixelFormatInfo>(IID_IWICPixelFormatInfo);
  UINT bits = 0;
  if (!pixel || FAILED(pixel->GetBitsPerPixel(&bits)) || bits % 8 != 0) return 0;
  return bits / 8;
}

// The frame decoded at reduced size by the JPEG codec itself (DCT scaling), into memory, as
// `w` x `h`; empty when the codec cannot scale to about that. A codec rounding the sides up gives
// one more column or row than the floor, which is left out.
Com<IWICBitmapSource> codec_scaled(IWICImagingFactory* f, const Com<IWICBitmapFrameDecode>& frame,
                                   std::uint32_t w, std::uint32_t h) {
  auto transform = frame.as<IWICBitmapSourceTransform>(IID_SOURCE_TRANSFORM);
  if (!transform) return {};
  UINT cw = w, ch = h;
  if (FAILED(transform->GetClosestSize(&cw, &ch)) || cw < w || ch < h || cw - w > 1 || ch - h > 1) {
    return {};
  }
  WICPixelFormatGUID format{};
  if (FAILED(frame->GetPixelFormat(&format))) return {};
  UINT bpp = bytes_per_pixel(f, format);
  if (bpp == 0) return {};
  const std::uint64_t stride = static_cast<std::uint64_t>(cw) * bpp;
  const std::uint64_t size = stride * ch;
  if (size > 0xFFFFFFFFu) return {};
  std::vector<BYTE> pixels(size);
  if (FAILED(transform->CopyPixels(nullptr, cw, ch, &format, WICBitmapTransformRotate0,
                                   static_cast<UINT>(stride), static_cast<UINT>(size),
                                   pixels.data()))) {
    return {};
  }
  Com<IWICBitmap> bitmap;
  if (FAILED(f->CreateBitmapFromMemory(w, h, format, static_cast<UINT>(stride),
                                       static_cast<UINT>(stride * h), pixels.data(),
                                       bitmap.put()))) {
    return {};
  }
  return bitmap.as<IWICBitmapSource>(IID_IWICBitmapSource);
}

// `source` resampled to `w` x `h`, read as pixels are asked for; empty on failure.
Com<IWICBitmapSource> scaled(IWICImagingFactory* f, IWICBitmapSource* source, std::uint32_t w,
                             std::uint32_t h, WICBitmapInterpolationMode mode) {
  Com<IWICBitmapScaler> scaler;
  if (FAILED(f->CreateBitmapScaler(scaler.put())) ||
      FAILED(scaler->Initialize(source, w, h, mode))) {
    return {};
  }
  return scaler.as<IWICBitmapSource>(IID_IWICBitmapSource);
}

// `source` in pixel format `format`, converted as pixels are asked for; empty on failure.
Com<IWICBitmapSource> converted(IWICImagingFactory* f, IWICBitmapSource* source,
                                const WICPixelFormatGUID& format) {
  Com<IWICFormatConverter> conv;
  if (FAILED(f->CreateFormatConverter(conv.put())) ||
      FAILED(conv->Initialize(source, format, WICBitmapDitherTypeNone, nullptr, 0.0,
                              WICBitmapPaletteTypeCustom))) {
    return {};
  }
  return conv.as<IWICBitmapSource>(IID_IWICBitmapSource);
}

// `source` turned by `how`, read as pixels are asked for; empty on failure.
Com<IWICBitmapSource> turned(IWICImagingFactory* f, IWICBitmapSource* source,
                             WICBitmapTransformOptions how) {
  Com<IWICBitmapFlipRotator> rot;
  if (FAILED(f->CreateBitmapFlipRotator(rot.put())) || FAILED(rot->Initialize(source, how))) {
    return {};
  }
  return rot.as<IWICBitmapSource>(IID_IWICBitmapSource);
}

// The text of a failed call's HRESULT.
std::string hresult_text(HRESULT hr) { return system_error(static_cast<int>(hr)).text(); }

}  // namespace

Image::Image() noexcept = default;
Image::Image(std::unique_ptr<Native> native) noexcept : native_(std::move(native)) {}
Image::Image(Image&&) noexcept = default;
Image& Image::operator=(Image&&) noexcept = default;
Image::~Image() = default;

std::uint32_t Image::width() const { return native_->width; }
std::uint32_t Image::height() const { return native_->height; }
bool Image::quarter_turn() const { return native_->orientation >= 5; }

Image open_image(const std::string& path, ImageFormat format, int jpeg_shrink) {
  IWICImagingFactory* f = wic();
  if (f == nullptr) return Image();
  // Every sharing mode, so nobody else is kept from the file; a link is followed to what it
  // names, as the POSIX side's open does. What is opened must be a file on a disk: a device or
  // a pipe named like a picture is refused instead of read.
  OpenFile file = OpenFile::open(path, true, ReadPattern::Whole);
  if (!file) return Image();
  std::optional<FileInfo> info;
  if (::GetFileType(reinterpret_cast<HANDLE>(file.native())) == FILE_TYPE_DISK) info = file.info();
  if (!info || info->type != EntryType::File || info->size.count() < min_header_bytes(format)) {
    return Image();
  }
  Com<IStream> stream = Com<IStream>::adopt(new HandleStream(std::move(file), info->size.count()));

  // The decoder of the format asked for, given the stream: WIC's own choice by content
  // (CreateDecoderFromStream) would decode a PNG named ".jpg".
  Com<IWICBitmapDecoder> decoder;
  if (FAILED(f->CreateDecoder(container_of(format), nullptr, decoder.put())) ||
      FAILED(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand))) {
    return Image();
  }
  Com<IWICBitmapFrameDecode> frame;
  UINT w = 0, h2 = 0;
  if (FAILED(decoder->GetFrame(0, frame.put())) || FAILED(frame->GetSize(&w, &h2)) || w == 0 ||
      h2 == 0) {
    return Image();
  }
  // The POSIX side decodes a BMP whole to read its header and so refuses a huge one here; the
  // answer is the same on both systems.
  if (format == ImageFormat::Bmp && pixels_of(w, h2) > MAX_DECODE_PIXELS) return Image();
  const int orientation = orientation_of(frame.get(), format);
  auto source = frame.as<IWICBitmapSource>(IID_IWICBitmapSource);

  if (format == ImageFormat::Jpeg && jpeg_shrink > 1) {
    // The sides the POSIX side gives at 1/n: rounded down (never 0).
    const auto s = static_cast<std::uint32_t>(jpeg_shrink);
    const std::uint32_t sw = std::max(1u, w / s), sh = std::max(1u, h2 / s);
    Com<IWICBitmapSource> small;
    if (pixels_of(sw, sh) <= MAX_DECODE_PIXELS) small = codec_scaled(f, frame, sw, sh);
    // A codec without scaled decoding: the full decode resampled to the same sides, read as
    // pixels are asked for (Fant averages every source pixel, as a DCT reduction does).
    if (!small) small = scaled(f, source.get(), sw, sh, WICBitmapInterpolationModeFant);
    return image_of(std::move(small), sw, sh, orientation, std::move(decoder));
  }
  return image_of(std::move(source), w, h2, orientation, std::move(decoder));
}

std::optional<GreyImage> decode_grey(Image image) {
  IWICBitmapSource* source = source_of(image);
  if (source == nullptr || pixels_of(image.width(), image.height()) > MAX_DECODE_PIXELS)
    return std::nullopt;
  IWICImagingFactory* f = wic();
  if (f == nullptr) return std::nullopt;
  // WIC's grey ignores alpha; its weights are its own, so grey values differ a little from the
  // POSIX side's.
  auto grey = converted(f, source, GUID_WICPixelFormat8bppGray);
  if (!grey) return std::nullopt;
  GreyImage out;
  out.width = image.width();
  out.height = image.height();
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  if (FAILED(grey->CopyPixels(nullptr, out.width, static_cast<UINT>(out.pixels.size()),
                              out.pixels.data()))) {
    return std::nullopt;
  }
  return out;
}

Image thumbnail_rgb(const Image& image, std::uint32_t width, std::uint32_t height) {
  IWICBitmapSource* source = source_of(image);
  if (source == nullptr || width == 0 || height == 0) return Image();
  IWICImagingFactory* f = wic();
  if (f == nullptr) return Image();
  auto small = scaled(f, source, width, height, HIGH_QUALITY_CUBIC);
  if (!small) return Image();
  auto rgb = converted(f, small.get(), GUID_WICPixelFormat24bppRGB);
  if (!rgb) return Image();
  // Decoded now, into memory, so damaged data counts as unreadable and only the encoder's own
  // failures are reported as such.
  Com<IWICBitmap> bitmap;
  if (FAILED(f->CreateBitmapFromSource(rgb.get(), WICBitmapCacheOnLoad, bitmap.put())))
    return Image();
  return image_of(bitmap.as<IWICBitmapSource>(IID_IWICBitmapSource), width, height,
                  image.native()->orientation);
}

Image upright(Image image) {
  if (!image) return image;
  const int o = image.native()->orientation;
  if (o <= 1 || o > 8) return image;
  IWICImagingFactory* f = wic();
  if (f == nullptr) return Image();
  // What turns a stored picture of each orientation upright: first a clockwise turn, then a
  // flip of the turned picture (Rotate0: none), two steps so that their order is ours.
  static constexpr WICBitmapTransformOptions TURN[9] = {
      WICBitmapTransformRotate0,   WICBitmapTransformRotate0,   WICBitmapTransformRotate0,
      WICBitmapTransformRotate180, WICBitmapTransformRotate0,   WICBitmapTransformRotate90,
      WICBitmapTransformRotate90,  WICBitmapTransformRotate270, WICBitmapTransformRotate270};
  static constexpr WICBitmapTransformOptions FLIP[9] = {
      WICBitmapTransformRotate0, WICBitmapTransformRotate0,        WICBitmapTransformFlipHorizontal,
      WICBitmapTransformRotate0, WICBitmapTransformFlipVertical,   WICBitmapTransformFlipHorizontal,
      WICBitmapTransformRotate0, WICBitmapTransformFlipHorizontal, WICBitmapTransformRotate0};
  Com<IWICBitmapSource> out = image.native()->source;
  if (TURN[o] != WICBitmapTransformRotate0) out = turned(f, out.get(), TURN[o]);
  if (out && FLIP[o] != WICBitmapTransformRotate0) out = turned(f, out.get(), FLIP[o]);
  if (!out) return Image();
  const bool swap = o >= 5;
  return image_of(std::move(out), swap ? image.height() : image.width(),
                  swap ? image.width() : image.height(), 1);
}

Result<std::vector<unsigned char>> encode_jpeg(const Image& image, int quality) {
  const std::string failed = "JPEG encoding failed";
  IWICBitmapSource* source = source_of(image);
  if (source == nullptr) return Error{failed};
  IWICImagingFactory* f = wic();
  if (f == nullptr) return Error{failed};
  auto fail = [&](HRESULT hr) -> Result<std::vector<unsigned char>> {
    std::string why = hresult_text(hr);
    return Error{why.empty() ? failed : failed + ": " + why};
  };

  Com<IStream> memory;
  HRESULT hr = ::CreateStreamOnHGlobal(nullptr, TRUE, memory.put());
  if (FAILED(hr)) return fail(hr);
  Com<IWICBitmapEncoder> encoder;
  Com<IWICBitmapFrameEncode> frame;
  Com<IPropertyBag2> props;
  if (FAILED(hr = f->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, encoder.put())) ||
      FAILED(hr = encoder->Initialize(memory.get(), WICBitmapEncoderNoCache)) ||
      FAILED(hr = encoder->CreateNewFrame(frame.put(), props.put()))) {
    return fail(hr);
  }
  PROPBAG2 name{};
  name.pstrName = const_cast<wchar_t*>(L"ImageQuality");
  VARIANT value;
  ::VariantInit(&value);
  value.vt = VT_R4;
  value.fltVal = static_cast<float>(std::clamp(quality, 1, 100)) / 100.0f;
  // No metadata is written: the frame carries only its pixels.
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  if (FAILED(hr = props->Write(1, &name, &value)) || FAILED(hr = frame->Initialize(props.get())) ||
      FAILED(hr = frame->SetSize(image.width(), image.height())) ||
      FAILED(hr = frame->SetPixelFormat(&format))) {
    return fail(hr);
  }
  // The pixels in the format the encoder settled on.
  auto pixels = converted(f, source, format);
  if (!pixels) return Error{failed};
  if (FAILED(hr = frame->WriteSource(pixels.get(), nullptr)) || FAILED(hr = frame->Commit()) ||
      FAILED(hr = encoder->Commit())) {
    return fail(hr);
  }

  STATSTG st{};
  HGLOBAL global = nullptr;
  if (FAILED(hr = memory->Stat(&st, STATFLAG_NONAME)) ||
      FAILED(hr = ::GetHGlobalFromStream(memory.get(), &global))) {
    return fail(hr);
  }
  const auto* p = static_cast<const unsigned char*>(::GlobalLock(global));
  if (p == nullptr) return Error{failed};
  std::vector<unsigned char> bytes(p, p + st.cbSize.QuadPart);
  ::GlobalUnlock(global);
  return bytes;
}

void end_image_thread() {
  if (thread_com.entered) ::CoUninitialize();
  thread_com = ThreadCom{};
}

}  // namespace tolvaris
