/*
 * Opens folders as Windows handles and does the rest of the work relative to those handles:
 * walking down, stepping up, querying, deleting and listing entries. A Folder owns one handle or
 * NONE, and a failed open returns an empty Folder with the reason in `why` when the caller passed
 * one. The reach method opens the root and hands the remaining path to open_below, which goes down
 * one name at a time and puts each folder through checked_folder. FolderListing borrows the handle
 * of the Folder it is given, so that Folder must stay open while next() is being called.
 */
#include "platform/folder.h"

#include <windows.h>
#include <winternl.h>

#include <utility>
#include <vector>

#include "platform/path_rules.h"
#include "platform/win32/wide.h"

namespace tolvaris {

namespace {

HANDLE handle_of(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
std::intptr_t raw(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }

constexpr ACCESS_MASK LIST_ACCESS = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

void note(SysError* why, DWORD code) {
  if (why) *why = system_error(static_cast<int>(code));
}

// A folder handle stays one only when what it is open on is a folder and no link: checked on
// the open handle itself, so a name swapped meanwhile is never followed.
HANDLE checked_folder(HANDLE h, SysError* why) {
  // Takes over `h`: it comes back on success and is closed on every failure, so callers must not
  // close it again. Each branch notes its error before CloseHandle can change the thread's last
  // error.
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
    note(why, ::GetLastError());
  } else if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
             IsReparseTagNameSurrogate(tag.ReparseTag)) {
    // Only name surrogates, such as symbolic links and junctions, are refused; a directory with
    // another kind of reparse tag passes on to the directory test.
    note(why, ERROR_CANT_RESOLVE_FILENAME);
  } else if (!(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    note(why, ERROR_DIRECTORY);
  } else {
    return h;
  }
  ::CloseHandle(h);
  return INVALID_HANDLE_VALUE;
}

std::optional<DWORD> volume_of(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION bh{};
  if (!::GetFileInformationByHandle(h, &bh)) return std::nullopt;
  return bh.dwVolumeSerialNumber;
}

// The names of a relative path, split at either separator.
std::vector<std::wstring> names_of(std::string_view rel) {
  std::vector<std::wstring> out;
  std::size_t start = 0;
  // Empty pieces are dropped, so "a//b\c/" gives a, b, c. With `<=` the last round may start at
  // rel.size(), where end equals start and nothing is added.
  while (start <= rel.size()) {
    std::size_t end = rel.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = rel.size();
    if (end > start) out.push_back(to_wide(rel.substr(start, end - start)));
    start = end + 1;
  }
  return out;
}

}  // namespace

Folder::Folder(Folder&& o) noexcept : handle_(std::exchange(o.handle_, NONE)) {}

Folder& Folder::operator=(Folder&& o) noexcept {
  if (this != &o) {
    if (handle_ != NONE) ::CloseHandle(handle_of(handle_));
    // Leaving NONE in the source keeps two destructors from closing the same handle.
    handle_ = std::exchange(o.handle_, NONE);
  }
  return *this;
}

Folder::~Folder() {
  if (handle_ != NONE) ::CloseHandle(handle_of(handle_));
}

Folder Folder::open(const std::string& path, SysError* why) {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory. Links are followed here,
  // unlike below the root in reach().
  HANDLE h = ::CreateFileW(win32_path(path).c_str(), LIST_ACCESS, SHARE_ALL, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    note(why, ::GetLastError());
    return Folder();
  }
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
      !(basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    note(why, ERROR_DIRECTORY);
    ::CloseHandle(h);
    return Folder();
  }
  return Folder(raw(h));
}

Folder Folder::reach(const std::string& path, SysError* why) {
  // The root ("C:\", a share, or their long-path forms, as canonical paths come), then one name
  // at a time below it.
  const auto root = path_rules::root_of(path);
  if (!root.absolute) {
    note(why, ERROR_BAD_PATHNAME);
    return Folder();
  }
  std::wstring top = win32_path(path.substr(0, root.length));
  // "C:" without the backslash would not name the drive's root directory.
  if (top.back() != L'\\') top.push_back(L'\\');
  HANDLE h = ::CreateFileW(top.c_str(), LIST_ACCESS, SHARE_ALL, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    note(why, ::GetLastError());
    return Folder();
  }
  Folder at(raw(h));
  const std::string rest = path.substr(root.length);
  // A bare root ends here, because open_below refuses a path without names.
  if (rest.empty()) return at;
  return at.open_below(rest, false, why);
}

Folder Folder::open_below(std::string_view rel, bool same_mount, SysError* why) const {
  auto names = names_of(rel);
  // `cur` is where the next name is looked up and starts as this folder's own handle, which must
  // stay open; `owned` is only ever a handle opened in this call, and so the one to close.
  HANDLE cur = handle_of(handle_);
  HANDLE owned = INVALID_HANDLE_VALUE;
  const auto volume = same_mount ? volume_of(cur) : std::nullopt;
  for (const auto& name : names) {
    if (name == L"." || name == L"..") {
      note(why, ERROR_BAD_PATHNAME);
      if (owned != INVALID_HANDLE_VALUE) ::CloseHandle(owned);
      return Folder();
    }
    HANDLE next = open_relative(cur, name, LIST_ACCESS, FILE_DIRECTORY_FILE, why);
    if (next != INVALID_HANDLE_VALUE) next = checked_folder(next, why);
    // The previous folder is closed only now, since the open above was relative to it. This comes
    // before the failure test so that it is not leaked when `next` is invalid.
    if (owned != INVALID_HANDLE_VALUE) ::CloseHandle(owned);
    if (next == INVALID_HANDLE_VALUE) return Folder();
    if (same_mount && volume_of(next) != volume) {
      note(why, ERROR_NOT_SAME_DEVICE);
      ::CloseHandle(next);
      return Folder();
    }
    cur = owned = next;
  }
  // Reached with no names, as for "" or "//". Returning handle_ instead would give one handle two
  // owners.
  if (owned == INVALID_HANDLE_VALUE) {
    note(why, ERROR_BAD_PATHNAME);
    return Folder();
  }
  return Folder(raw(owned));
}

Folder Folder::parent(SysError* why) const {
  // A handle has no ".."; the folder's final path names its parent, and the caller checks that
  // the folder reached is the one it came from.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // On success `n` leaves out the terminating null; when the buffer is too small it is the size
    // needed, so the loop grows the buffer and asks again.
    DWORD n = ::GetFinalPathNameByHandleW(handle_of(handle_), path.data(),
                                          static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
    if (n == 0) {
      note(why, ::GetLastError());
      return Folder();
    }
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(n + 1);
  }
  auto slash = path.find_last_of(L'\\');
  // A path ending in a backslash is a root such as "\\?\C:\", which has no parent.
  if (slash == std::wstring::npos || slash + 1 == path.size()) {
    note(why, ERROR_BAD_PATHNAME);
    return Folder();
  }
  path.resize(slash);
  // Cutting "\\?\C:\data" at its last backslash leaves "\\?\C:", which needs the backslash back to
  // mean the root directory.
  if (!path.empty() && path.back() == L':') path.push_back(L'\\');
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link in the last position as itself, so that
  // checked_folder can see and refuse it.
  HANDLE h = ::CreateFileW(path.c_str(), LIST_ACCESS, SHARE_ALL, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    note(why, ::GetLastError());
    return Folder();
  }
  h = checked_folder(h, why);
  if (h == INVALID_HANDLE_VALUE) return Folder();
  return Folder(raw(h));
}

std::optional<FileInfo> Folder::info(SysError* why) const {
  return info_of_handle(handle_of(handle_), why);
}

std::optional<FileInfo> Folder::entry_info(const std::string& name, SysError* why) const {
  HANDLE h = open_relative(handle_of(handle_), to_wide(name), FILE_READ_ATTRIBUTES, 0, why);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  auto info = info_of_handle(h, why);
  ::CloseHandle(h);
  return info;
}

// Another volume is only ever reached through a mount point, a reparse point of its own: the
// volume's serial number tells the mounts apart.
std::optional<std::uint64_t> Folder::mount_key(const std::string& name) const {
  // An empty name asks about this folder itself.
  if (name.empty()) {
    auto v = volume_of(handle_of(handle_));
    if (!v) return std::nullopt;
    return *v;
  }
  HANDLE h = open_relative(handle_of(handle_), to_wide(name), FILE_READ_ATTRIBUTES, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  auto v = volume_of(h);
  ::CloseHandle(h);
  if (!v) return std::nullopt;
  return *v;
}

SysError Folder::remove(const std::string& name, bool folder) const {
  SysError why;
  // With `folder` set, the open fails on anything but a directory; otherwise the kind is not
  // checked.
  HANDLE h = open_relative(handle_of(handle_), to_wide(name), DELETE | FILE_READ_ATTRIBUTES,
                           folder ? FILE_DIRECTORY_FILE : 0, &why);
  if (h == INVALID_HANDLE_VALUE) return why;
  why = mark_for_deletion(h);
  ::CloseHandle(h);
  return why;
}

FolderListing::FolderListing(const Folder& folder, bool with_info)
    : folder_(folder), with_info_(with_info) {}

bool FolderListing::next(ListedEntry& e) {
  HANDLE h = handle_of(folder_.native());
  for (;;) {
    // `len_` is a flag, not a length: 0 means the buffer must be filled, 1 that an unread entry
    // waits at `pos_`. A `pos_` of -1 marks the end or an error, after which every call returns
    // false.
    if (len_ == 0) {
      if (started_ && pos_ < 0) return false;
      if (!started_ && with_info_) volume_ = volume_of(h).value_or(0);
      // The restart class makes the first read begin at the first entry, even if this handle was
      // listed before.
      const auto cls = started_ ? FileIdBothDirectoryInfo : FileIdBothDirectoryRestartInfo;
      started_ = true;
      if (!::GetFileInformationByHandleEx(h, cls, buf_, sizeof buf_)) {
        DWORD err = ::GetLastError();
        // Running out of entries is the normal end and leaves `error_` alone.
        if (err != ERROR_NO_MORE_FILES) error_ = system_error(static_cast<int>(err));
        pos_ = -1;
        return false;
      }
      len_ = 1;
      pos_ = 0;
    }
    auto* d = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buf_ + pos_);
    // Moving on before the name is looked at lets `continue` skip "." and "..". `d` stays valid,
    // as the buffer is refilled only in a later round.
    if (d->NextEntryOffset == 0) {
      len_ = 0;
    } else {
      pos_ += static_cast<long>(d->NextEntryOffset);
    }
    // FileNameLength counts bytes and the name has no terminator: 10 bytes are 5 characters.
    std::wstring_view wname(d->FileName, d->FileNameLength / sizeof(wchar_t));
    if (wname == L"." || wname == L"..") continue;
    name_ = from_wide(wname);
    e.name = name_;
    e.shown_lossily = !is_valid_wide(wname);
    DWORD tag = 0;
    if (d->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // The listing does not give the tag: look at the entry itself.
      tag = IO_REPARSE_TAG_SYMLINK;
      // If this open fails, the symlink tag set above stands.
      HANDLE r = open_relative(h, wname, FILE_READ_ATTRIBUTES, 0, nullptr);
      if (r != INVALID_HANDLE_VALUE) {
        tag = reparse_tag_of(r, d->FileAttributes);
        ::CloseHandle(r);
      }
    }
    e.listed = entry_type_of(d->FileAttributes, tag);
    e.info_error = {};
    if (with_info_) {
      FileInfo f;
      f.type = e.listed;
      f.size = Bytes{static_cast<std::uint64_t>(d->EndOfFile.QuadPart)};
      f.modified = file_time_of(static_cast<std::uint64_t>(d->LastWriteTime.QuadPart));
      // The volume is the listed folder's, read once before the first fill, or 0 if that failed.
      f.id = FileId{volume_, static_cast<std::uint64_t>(d->FileId.QuadPart)};
      e.info = f;
    }
    return true;
  }
}

}  // namespace tolvaris
