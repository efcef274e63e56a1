// What the data files' types do the same on every system: a replacement file moves and closes
// through close(), which each system's side defines.
#include "platform/data_files.h"

#include <utility>

namespace tolvaris {

ReplacementFile::ReplacementFile(ReplacementFile&& o) noexcept
    : handle_(std::exchange(o.handle_, NONE)), path_(std::move(o.path_)) {}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& o) noexcept {
  if (this != &o) {
    close();
    handle_ = std::exchange(o.handle_, NONE);
    path_ = std::move(o.path_);
  }
  return *this;
}

ReplacementFile::~ReplacementFile() { close(); }

}  // namespace tolvaris
