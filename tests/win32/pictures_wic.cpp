// Test pictures through WIC's encoders (support/pictures.h).
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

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
  ~Held() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
};

std::string file_bytes(const std::string& path) {
  std::ifstream in(std::filesystem::path(to_wide(path)), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

void save_gradient(const std::string& path, int w, int h, int orientation) {
  const std::string ext = std::filesystem::path(to_wide(path)).extension().string();
  const GUID& container = ext == ".jpg" || ext == ".jpeg"   ? GUID_ContainerFormatJpeg
                          : ext == ".png"                   ? GUID_ContainerFormatPng
                          : ext == ".tif" || ext == ".tiff" ? GUID_ContainerFormatTiff
                                                            : GUID_NULL;
  ASSERT_NE(container, GUID_NULL) << "no fixture writer for " << path;
  HRESULT com = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  {
    Held<IWICImagingFactory> f;
    ASSERT_HRESULT_SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr,
                                                CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                                reinterpret_cast<void**>(&f.p)));
    // Red runs along x, green down y.
    const UINT stride = static_cast<UINT>(w) * 3;
    std::vector<BYTE> pixels(static_cast<std::size_t>(stride) * h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        BYTE* p = &pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3];
        p[0] = static_cast<BYTE>((x + y) / 2 & 0xFF), p[1] = static_cast<BYTE>(y & 0xFF);
        p[2] = static_cast<BYTE>(x & 0xFF);
      }
    }
    Held<IWICBitmap> bitmap;
    ASSERT_HRESULT_SUCCEEDED(f->CreateBitmapFromMemory(static_cast<UINT>(w), static_cast<UINT>(h),
                                                       GUID_WICPixelFormat24bppBGR, stride,
                                                       static_cast<UINT>(pixels.size()),
                                                       pixels.data(), &bitmap.p));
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
    ASSERT_HRESULT_SUCCEEDED(frame->SetSize(static_cast<UINT>(w), static_cast<UINT>(h)));
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    ASSERT_HRESULT_SUCCEEDED(frame->SetPixelFormat(&format));
    ASSERT_HRESULT_SUCCEEDED(frame->WriteSource(bitmap.p, nullptr));
    ASSERT_HRESULT_SUCCEEDED(frame->Commit());
    ASSERT_HRESULT_SUCCEEDED(encoder->Commit());
  }
  if (SUCCEEDED(com)) ::CoUninitialize();
  if (orientation != 0) {
    ASSERT_EQ(container, GUID_ContainerFormatJpeg) << "orientation is written into JPEGs only";
    std::string tagged = with_exif_orientation(file_bytes(path), orientation);
    std::ofstream(std::filesystem::path(to_wide(path)), std::ios::binary) << tagged;
  }
}

}  // namespace tolvaris::test
