#include "platform/files.h"

#include <windows.h>
#include <sddl.h>

#include <random>

#include "platform/paths.h"
#include "platform/win32/wide.h"

namespace tolvaris {

SysError system_error(int code) {
  if (code == 0) return {};
  const auto c = static_cast<DWORD>(code);
  FsFault fault = c == ERROR_FILE_NOT_FOUND || c == ERROR_PATH_NOT_FOUND     ? FsFault::NotFound
                  : c == ERROR_DIRECTORY || c == ERROR_CANT_RESOLVE_FILENAME ? FsFault::NotAFolder
                                                                             : FsFault::Other;
  return SysError{fault, code};
}

std::string SysError::text() const {
  if (fault == FsFault::None) return {};
  wchar_t* buf = nullptr;
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                 FORMAT_MESSAGE_ALLOCATE_BUFFER,
                             nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buf),
                             0, nullptr);
  std::wstring w(buf ? buf : L"", n);
  if (buf) ::LocalFree(buf);
  // The system's texts end with a line break (and most with a full stop the log does not want).
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ')) w.pop_back();
  if (!w.empty() && w.back() == L'.') w.pop_back();
  if (w.empty()) return "error " + std::to_string(static_cast<unsigned long>(code));
  return from_wide(w);
}

std::optional<FileInfo> file_info(const std::string& path, bool follow_links, SysError* why) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = ::CreateFileW(win32_path(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (why) *why = last_error();
    return std::nullopt;
  }
  auto info = info_of_handle(h, why);
  ::CloseHandle(h);
  return info;
}

FileKind file_kind(const std::string& path, bool follow_links) {
  auto info = file_info(path, follow_links);
  if (!info) return FileKind::Missing;
  switch (info->type) {
    case EntryType::File: return FileKind::Regular;
    case EntryType::Dir: return FileKind::Folder;
    case EntryType::Link: return FileKind::Link;
    case EntryType::Other: return FileKind::Other;
  }
  return FileKind::Other;
}

Result<std::string> write_private_file(const std::string& folder, const std::string& prefix,
                                       const std::string& content) {
  // Full access for the owner and nobody else; inheritance from the folder is cut off.
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1,
                                                              &sd, nullptr)) {
    return Error{last_error().text()};
  }
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  std::random_device rd;
  static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string path;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    path = join_path(folder, prefix);
    for (int i = 0; i < 6; ++i) path.push_back(LETTERS[rd() % (sizeof LETTERS - 1)]);
    h = ::CreateFileW(win32_path(path).c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  ::LocalFree(sd);
  if (h == INVALID_HANDLE_VALUE) return Error{last_error().text()};
  std::size_t done = 0;
  while (done < content.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 30));
    DWORD wrote = 0;
    if (!::WriteFile(h, content.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
      std::string why = last_error().text();
      ::CloseHandle(h);
      ::DeleteFileW(win32_path(path).c_str());
      return Error{why};
    }
    done += wrote;
  }
  if (!::CloseHandle(h)) {
    std::string why = last_error().text();
    ::DeleteFileW(win32_path(path).c_str());
    return Error{why};
  }
  return path;
}

Result<Nothing> remove_file(const std::string& path) {
  if (!::DeleteFileW(win32_path(path).c_str())) {
    SysError err = last_error();
    if (err.fault != FsFault::NotFound) return Error{err.text()};
  }
  return Nothing{};
}

}  // namespace tolvaris
