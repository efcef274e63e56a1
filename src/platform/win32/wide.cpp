#include "platform/win32/wide.h"

#include <winternl.h>

namespace tolvaris {

std::wstring to_wide(std::string_view s) {
  if (s.empty()) return {};
  int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string from_wide(std::wstring_view s) {
  if (s.empty()) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0,
                                nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

bool is_valid_wide(std::wstring_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    wchar_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

std::wstring win32_path(const std::string& path) {
  std::wstring w = to_wide(path);
  for (auto& c : w) {
    if (c == L'/') c = L'\\';
  }
  // Past MAX_PATH only the long-path form reaches a drive path. The system takes that form as
  // it stands, so it first gets the normalization a short path gets (repeated separators, "."
  // and ".." resolved), and means the same.
  if (w.size() >= MAX_PATH - 12 && w.size() > 2 && w[1] == L':' && w[2] == L'\\') {
    std::wstring full(w.size() + 1, L'\0');
    DWORD n = ::GetFullPathNameW(w.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n >= full.size()) {
      full.resize(n);
      n = ::GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
    }
    if (n > 0 && n < full.size()) {
      full.resize(n);
      w = std::move(full);
    }
    w.insert(0, L"\\\\?\\");
  }
  return w;
}

EntryType entry_type_of(DWORD attributes, DWORD reparse_tag) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(reparse_tag)) {
    return EntryType::Link;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryType::Dir;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryType::Other;
  return EntryType::File;
}

FileTime file_time_of(std::uint64_t ticks_since_1601) {
  constexpr std::int64_t TICKS_TO_1970 = 116444736000000000;
  constexpr std::int64_t TICKS_PER_SECOND = 10000000;
  std::int64_t t = static_cast<std::int64_t>(ticks_since_1601) - TICKS_TO_1970;
  std::int64_t sec = t / TICKS_PER_SECOND;
  std::int64_t rest = t % TICKS_PER_SECOND;
  if (rest < 0) {
    rest += TICKS_PER_SECOND;
    --sec;
  }
  return FileTime{sec, static_cast<std::uint32_t>(rest * 100)};
}

DWORD reparse_tag_of(HANDLE h, DWORD attributes) {
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return 0;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
    return IO_REPARSE_TAG_SYMLINK;
  }
  return tag.ReparseTag;
}

std::optional<FileInfo> info_of_handle(HANDLE h, SysError* why) {
  BY_HANDLE_FILE_INFORMATION bh{};
  if (!::GetFileInformationByHandle(h, &bh)) {
    if (why) *why = last_error();
    return std::nullopt;
  }
  FileInfo f;
  f.type = entry_type_of(bh.dwFileAttributes, reparse_tag_of(h, bh.dwFileAttributes));
  f.size = Bytes{(static_cast<std::uint64_t>(bh.nFileSizeHigh) << 32) | bh.nFileSizeLow};
  f.modified = file_time_of((static_cast<std::uint64_t>(bh.ftLastWriteTime.dwHighDateTime) << 32) |
                            bh.ftLastWriteTime.dwLowDateTime);
  f.id = FileId{bh.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(bh.nFileIndexHigh) << 32) | bh.nFileIndexLow};
  return f;
}

SysError last_error() { return system_error(static_cast<int>(::GetLastError())); }

HANDLE open_relative(HANDLE root, std::wstring_view name, ACCESS_MASK access, unsigned long options,
                     SysError* why) {
  UNICODE_STRING us;
  us.Buffer = const_cast<wchar_t*>(name.data());
  us.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  us.MaximumLength = us.Length;
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, root, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE h = nullptr;
  NTSTATUS st = ::NtCreateFile(&h, access | SYNCHRONIZE, &oa, &io, nullptr, 0, SHARE_ALL, FILE_OPEN,
                               options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT |
                                   FILE_OPEN_FOR_BACKUP_INTENT,
                               nullptr, 0);
  if (st < 0) {
    if (why) *why = system_error(static_cast<int>(::RtlNtStatusToDosError(st)));
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

SysError mark_for_deletion(HANDLE h) {
  // FileDispositionInfoEx (Windows 10 1607): mingw's headers declare it only for a later target
  // than the one we build for, and the call itself says when the system lacks it.
  constexpr auto DISPOSITION_INFO_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
  FILE_DISPOSITION_INFO_EX ex{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
  if (::SetFileInformationByHandle(h, DISPOSITION_INFO_EX, &ex, sizeof ex)) return {};
  DWORD err = ::GetLastError();
  if (err != ERROR_INVALID_PARAMETER && err != ERROR_INVALID_FUNCTION &&
      err != ERROR_NOT_SUPPORTED) {
    return system_error(static_cast<int>(err));
  }
  FILE_DISPOSITION_INFO classic{TRUE};
  if (!::SetFileInformationByHandle(h, FileDispositionInfo, &classic, sizeof classic)) {
    return last_error();
  }
  return {};
}

}  // namespace tolvaris
