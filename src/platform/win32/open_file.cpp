#include "platform/open_file.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/win32/wide.h"

namespace tolvaris {

namespace {
HANDLE handle_of(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
}  // namespace

OpenFile::OpenFile(OpenFile&& o) noexcept : handle_(std::exchange(o.handle_, NONE)) {}

OpenFile& OpenFile::operator=(OpenFile&& o) noexcept {
  if (this != &o) {
    if (handle_ != NONE) ::CloseHandle(handle_of(handle_));
    handle_ = std::exchange(o.handle_, NONE);
  }
  return *this;
}

OpenFile::~OpenFile() {
  if (handle_ != NONE) ::CloseHandle(handle_of(handle_));
}

OpenFile OpenFile::open(const std::string& path, bool follow_link, ReadPattern reads,
                        SysError* why) {
  // Backup semantics open a folder too, as the POSIX side's open does, so the caller's look at
  // what was opened answers for it. The system sizes its read-ahead from the flag given here.
  DWORD flags =
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS |
      (reads == ReadPattern::Pieces ? FILE_FLAG_RANDOM_ACCESS : FILE_FLAG_SEQUENTIAL_SCAN) |
      (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = ::CreateFileW(win32_path(path).c_str(), GENERIC_READ, SHARE_ALL, nullptr,
                           OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (why) *why = last_error();
    return OpenFile();
  }
  if (!follow_link) {
    // Opened as itself: a link in the file's place is not read through.
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) ||
        ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         IsReparseTagNameSurrogate(tag.ReparseTag))) {
      ::CloseHandle(h);
      if (why) *why = system_error(ERROR_CANT_RESOLVE_FILENAME);
      return OpenFile();
    }
  }
  return OpenFile(reinterpret_cast<std::intptr_t>(h));
}

std::optional<FileInfo> OpenFile::info() const {
  if (handle_ == NONE) return std::nullopt;
  return info_of_handle(handle_of(handle_), nullptr);
}

std::optional<std::size_t> OpenFile::read_at(void* buf, std::size_t len,
                                             std::uint64_t offset) const {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(len, 1u << 30));
  if (!::ReadFile(handle_of(handle_), buf, want, &got, &at)) {
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    return std::nullopt;
  }
  return got;
}

}  // namespace tolvaris
