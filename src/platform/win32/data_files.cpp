// The data files on Windows. Where the POSIX side's semantics need it, handles share deletion
// (FILE_SHARE_DELETE), so that a replacing rename or the sweep's removal succeeds while one of
// ours holds the file open. What must differ:
// - A file another program holds open without FILE_SHARE_DELETE (an editor, a virus scanner
//   looking at a fresh file) cannot be renamed over or removed: the renames try again for half a
//   second, then answer the system's text.
// - A lock file is opened without FILE_SHARE_DELETE, so it cannot be removed or renamed while
//   held (POSIX lets it be unlinked from under its holder).
// - A new file's permissions are the folder's inherited ones ("readable by everyone" on POSIX),
//   a lock file's this user's only.
#include "platform/data_files.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "platform/open_file.h"
#include "platform/win32/user_sid.h"
#include "platform/win32/wide.h"

namespace tolvaris {

namespace {

HANDLE handle_of(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
std::intptr_t raw(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }

std::string error_text(DWORD code) { return system_error(static_cast<int>(code)).text(); }
std::string last_text() { return last_error().text(); }

// The lock is one byte far past any data the files hold: LockFileEx locks are mandatory for
// the bytes they cover, and covering none of a file's own bytes keeps this lock advisory, as
// flock is: the file stays readable and writable through any handle.
constexpr DWORD LOCK_OFFSET_LOW = 0xFFFFFFFEu, LOCK_OFFSET_HIGH = 0x7FFFFFFFu;

bool lock_file(HANDLE h, bool wait) {
  OVERLAPPED at{};
  at.Offset = LOCK_OFFSET_LOW;
  at.OffsetHigh = LOCK_OFFSET_HIGH;
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  return ::LockFileEx(h, flags, 0, 1, 0, &at) != FALSE;
}

void unlock_file(HANDLE h) {
  OVERLAPPED at{};
  at.Offset = LOCK_OFFSET_LOW;
  at.OffsetHigh = LOCK_OFFSET_HIGH;
  ::UnlockFileEx(h, 0, 1, 0, &at);
}

// Closes a handle that may hold the lock. The system lets the lock of a closed handle go only
// "when resources allow"; unlocking first lets it go at once.
void close_locked(std::intptr_t h) {
  if (h == -1) return;
  unlock_file(handle_of(h));
  ::CloseHandle(handle_of(h));
}

// A regular file: a file on disk (not a pipe, a console or another device), no folder, no link.
bool is_regular(HANDLE h) {
  if (::GetFileType(h) != FILE_TYPE_DISK) return false;
  auto info = info_of_handle(h, nullptr);
  return info && info->type == EntryType::File;
}

Result<std::string> read_all(HANDLE h) {
  std::string text;
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      if (::GetLastError() == ERROR_HANDLE_EOF || ::GetLastError() == ERROR_BROKEN_PIPE) {
        return text;
      }
      return Error{last_text()};
    }
    if (got == 0) return text;
    text.append(buf, got);
  }
}

Result<Nothing> write_all(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    DWORD wrote = 0;
    if (!::WriteFile(h, data.data(), chunk, &wrote, nullptr)) return Error{last_text()};
    if (wrote == 0) return Error{"failed to write whole buffer"};
    data.remove_prefix(wrote);
  }
  return Nothing{};
}

bool is_missing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// Renames `from` over `to` with POSIX semantics (Windows 10 1607 on, NTFS): a file at `to`
// that is open is replaced too, where every handle on it shares deletion, as ours do. True when
// renamed; false with the error when not, ERROR_NOT_SUPPORTED where the system or the file
// system lacks it.
bool posix_rename_over(const std::wstring& from, const std::wstring& to_given) {
  // The new name goes in whole: a relative one would be taken against no folder.
  std::wstring to(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        ::GetFullPathNameW(to_given.c_str(), static_cast<DWORD>(to.size()), to.data(), nullptr);
    if (n == 0) return false;
    if (n < to.size()) {
      to.resize(n);
      break;
    }
    to.resize(n);
  }
  HANDLE h = ::CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, SHARE_ALL, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::vector<unsigned char> buf(sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
  // FileRenameInfoEx's flags share their place with ReplaceIfExists; mingw's headers declare
  // the class and the union only for a later target than the one we build for.
  constexpr auto RENAME_INFO_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
  const DWORD flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  std::memcpy(buf.data(), &flags, sizeof flags);
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
  std::copy(to.begin(), to.end(), info->FileName);
  const bool ok = ::SetFileInformationByHandle(h, RENAME_INFO_EX, info,
                                               static_cast<DWORD>(buf.size())) != FALSE;
  const DWORD err = ::GetLastError();
  ::CloseHandle(h);
  if (!ok) {
    ::SetLastError(err == ERROR_INVALID_PARAMETER || err == ERROR_INVALID_FUNCTION
                       ? ERROR_NOT_SUPPORTED
                       : err);
  }
  return ok;
}

// MoveFileExW, tried again for a moment while another program holds either name open without
// letting it be renamed (a virus scanner looking at a file just written, an indexer). `over`
// tries the POSIX-semantics rename first.
bool move_file(const std::string& from, const std::string& to, bool over) {
  const std::wstring f = win32_path(from), t = win32_path(to);
  bool posix = over;
  for (DWORD pause = 1;; pause *= 2) {
    if (posix) {
      if (posix_rename_over(f, t)) return true;
      // Where it is not had, the classic rename; a missing file is missing for both.
      if (::GetLastError() == ERROR_NOT_SUPPORTED) posix = false;
    }
    if (!posix && ::MoveFileExW(f.c_str(), t.c_str(), over ? MOVEFILE_REPLACE_EXISTING : 0)) {
      return true;
    }
    const DWORD err = ::GetLastError();
    if ((err != ERROR_SHARING_VIOLATION && err != ERROR_ACCESS_DENIED) || pause > 256) {
      ::SetLastError(err);
      return false;
    }
    ::Sleep(pause);
  }
}

}  // namespace

Result<std::optional<std::string>> read_regular_file(const std::string& path) {
  // A folder opens too, so it answers "not a regular file" like the rest. A pipe or a device in
  // the file's place is opened without waiting and refused before any read.
  SysError why;
  OpenFile file = OpenFile::open(path, true, ReadPattern::Whole, &why);
  if (!file) {
    // Nothing there; a dangling link is an entry that answers the system's text.
    if (is_missing(static_cast<DWORD>(why.code)) && !file_info(path, false)) {
      return std::optional<std::string>();
    }
    return Error{why.text()};
  }
  const HANDLE h = handle_of(file.native());
  if (!is_regular(h)) return Error{"not a regular file"};
  auto text = read_all(h);
  if (!text) return Error{text.error()};
  return std::optional<std::string>(std::move(text).value());
}

Result<std::optional<std::string>> read_whole_file(const std::string& path) {
  HANDLE h = ::CreateFileW(win32_path(path).c_str(), GENERIC_READ, SHARE_ALL, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (is_missing(::GetLastError())) return std::optional<std::string>();
    return Error{last_text()};
  }
  auto text = read_all(h);
  ::CloseHandle(h);
  if (!text) return Error{text.error()};
  return std::optional<std::string>(std::move(text).value());
}

Result<Nothing> append_to_regular_file(const std::string& path, std::string_view text) {
  // Append access alone: every write goes to the end, whoever else appends meanwhile.
  HANDLE h =
      ::CreateFileW(win32_path(path).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                    SHARE_ALL, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Error{last_text()};
  Result<Nothing> r =
      is_regular(h) ? write_all(h, text) : Result<Nothing>(Error{"not a regular file"});
  ::CloseHandle(h);
  return r;
}

Result<Nothing> rename_over(const std::string& from, const std::string& to) {
  if (!move_file(from, to, true)) return Error{last_text()};
  return Nothing{};
}

Result<bool> rename_no_replace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the system refuses a taken name in the same step.
  if (move_file(from, to, false)) return true;
  const DWORD err = ::GetLastError();
  if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return false;
  return Error{error_text(err)};
}

Result<FileLock> FileLock::take(const std::string& path) {
  // This user only, when made here.
  std::optional<UserOnlySecurity> security;
  if (auto me = UserSid::current()) security = UserOnlySecurity::make(*me);
  // The link itself when one is there (then refused), never what it names.
  HANDLE h =
      ::CreateFileW(win32_path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, security ? security->attributes() : nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Error{last_text()};
  if (!is_regular(h)) {
    ::CloseHandle(h);
    return Error{"not a regular file"};
  }
  if (!lock_file(h, true)) {
    std::string why = last_text();
    ::CloseHandle(h);
    return Error{why};
  }
  return FileLock(raw(h));
}

FileLock::FileLock(FileLock&& o) noexcept : handle_(std::exchange(o.handle_, NONE)) {}

FileLock& FileLock::operator=(FileLock&& o) noexcept {
  std::swap(handle_, o.handle_);
  return *this;
}

FileLock::~FileLock() { close_locked(handle_); }

Result<ReplacementFile> ReplacementFile::create(const std::string& prefix) {
  static constexpr char CHARS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = prefix;
    for (int i = 0; i < 6; ++i) path.push_back(CHARS[rd() % (sizeof CHARS - 1)]);
    // Others may read it and, once it is closed, rename or remove it; nobody else writes.
    HANDLE h = ::CreateFileW(win32_path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (::GetLastError() == ERROR_FILE_EXISTS) continue;
      return Error{last_text()};
    }
    // Held until the close: the start-up sweep leaves a locked temporary file alone.
    lock_file(h, true);
    return ReplacementFile(raw(h), std::move(path));
  }
  return Error{error_text(ERROR_FILE_EXISTS)};
}

Result<Nothing> ReplacementFile::write(std::string_view content) {
  return write_all(handle_of(handle_), content);
}

Result<Nothing> ReplacementFile::flush() {
  if (!::FlushFileBuffers(handle_of(handle_))) return Error{last_text()};
  return Nothing{};
}

void ReplacementFile::close() { close_locked(std::exchange(handle_, NONE)); }

HeldEntry::HeldEntry(HeldEntry&& o) noexcept
    : handle_(std::exchange(o.handle_, NONE)),
      regular_(o.regular_),
      modified_secs_(o.modified_secs_),
      volume_(o.volume_),
      file_(o.file_) {}

HeldEntry& HeldEntry::operator=(HeldEntry&& o) noexcept {
  if (this != &o) {
    close_locked(handle_);
    handle_ = std::exchange(o.handle_, NONE);
    regular_ = o.regular_;
    modified_secs_ = o.modified_secs_;
    volume_ = o.volume_;
    file_ = o.file_;
  }
  return *this;
}

HeldEntry::~HeldEntry() { close_locked(handle_); }

bool HeldEntry::try_lock() { return lock_file(handle_of(handle_), false); }

std::optional<DataFolder> DataFolder::open(const std::string& path) {
  HANDLE h = ::CreateFileW(win32_path(path).c_str(),
                           FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, SHARE_ALL,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
      !(basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ::CloseHandle(h);
    return std::nullopt;
  }
  return DataFolder(raw(h));
}

DataFolder::DataFolder(DataFolder&& o) noexcept : handle_(std::exchange(o.handle_, NONE)) {}

DataFolder& DataFolder::operator=(DataFolder&& o) noexcept {
  if (this != &o) {
    if (handle_ != NONE) ::CloseHandle(handle_of(handle_));
    handle_ = std::exchange(o.handle_, NONE);
  }
  return *this;
}

DataFolder::~DataFolder() {
  if (handle_ != NONE) ::CloseHandle(handle_of(handle_));
}

std::vector<std::string> DataFolder::names() const {
  std::vector<std::string> out;
  alignas(8) unsigned char buf[32768];
  // Each listing starts over from the folder's first entry.
  auto cls = FileIdBothDirectoryRestartInfo;
  while (::GetFileInformationByHandleEx(handle_of(handle_), cls, buf, sizeof buf)) {
    cls = FileIdBothDirectoryInfo;
    for (std::size_t pos = 0;;) {
      auto* d = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buf + pos);
      std::wstring_view name(d->FileName, d->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") out.push_back(from_wide(name));
      if (d->NextEntryOffset == 0) break;
      pos += d->NextEntryOffset;
    }
  }
  return out;
}

std::optional<HeldEntry> DataFolder::hold(const std::string& name) const {
  // Read access, which the lock needs; never through a link. Nothing in a folder on disk waits
  // to be opened (a pipe or a device is no entry of one).
  HANDLE h = open_relative(handle_of(handle_), to_wide(name), GENERIC_READ, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  HeldEntry held;
  held.handle_ = raw(h);  // closed with `held` from here on
  auto info = info_of_handle(h, nullptr);
  if (!info || info->type == EntryType::Link) return std::nullopt;
  held.regular_ = info->type == EntryType::File && ::GetFileType(h) == FILE_TYPE_DISK;
  held.modified_secs_ = info->modified.sec;
  held.volume_ = info->id.volume;
  held.file_ = info->id.file;
  return held;
}

bool DataFolder::still_names(const std::string& name, const HeldEntry& held) const {
  HANDLE h = open_relative(handle_of(handle_), to_wide(name), FILE_READ_ATTRIBUTES, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  auto info = info_of_handle(h, nullptr);
  ::CloseHandle(h);
  return info && info->id.volume == held.volume_ && info->id.file == held.file_;
}

void DataFolder::remove(const std::string& name) const {
  // Not a folder: opened as no folder, a folder fails to open and stays.
  HANDLE h = open_relative(handle_of(handle_), to_wide(name), DELETE | FILE_READ_ATTRIBUTES,
                           FILE_NON_DIRECTORY_FILE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  (void)mark_for_deletion(h);
  ::CloseHandle(h);
}

}  // namespace tolvaris
