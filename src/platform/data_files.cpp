// What the data files' types do the same on every system: a replacement file moves and closes
// through close(), which each system's side defines.
#include "platform/data_files.h"

#include <filesystem>
#include <system_error>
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

Result<Nothing> make_folders(const std::string& folder) {
  if (folder.empty()) return Nothing{};
  // Through UTF-8 explicitly: a narrow path means the ANSI code page to Windows' library.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(
                                          std::u8string(folder.begin(), folder.end())),
                                      ec);
  if (ec) return Error{ec.message()};
  return Nothing{};
}

}  // namespace tolvaris
