// The libvips side of the image module (platform/images.h): the owner of one image reference
// and the library's one start for the process. For the POSIX implementation, and for tests and
// benchmarks that make their pictures with libvips.
#pragma once

#include <utility>

typedef struct _VipsImage VipsImage;

namespace tolvaris {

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

}  // namespace tolvaris
