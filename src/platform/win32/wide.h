// The Win32 side's one conversion between the UTF-8 text above the floor and the system's
// UTF-16, and the records the system's file metadata is copied into.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace tolvaris {

// Invalid UTF-8 becomes U+FFFD.
std::wstring to_wide(std::string_view s);
// An unpaired surrogate becomes U+FFFD.
std::string from_wide(std::wstring_view s);
// True when `s` holds no unpaired surrogate, so it is text.
bool is_valid_wide(std::wstring_view s);
// A path for the Win32 calls: UTF-16, backslashes, and the long-path form when it is long.
std::wstring win32_path(const std::string& path);

// A link is a reparse point of the name-surrogate kind (symbolic links, junctions, volume mount
// points); other reparse points (cloud placeholders, deduplicated files) are what they hold.
EntryType entry_type_of(DWORD attributes, DWORD reparse_tag);
// FILETIME's 100-nanosecond steps since 1601 as a time since 1970.
FileTime file_time_of(std::uint64_t ticks_since_1601);
// The metadata of what `h` is open on; `why` says why not.
std::optional<FileInfo> info_of_handle(HANDLE h, SysError* why);
// The reparse tag of what `h` is open on, 0 for none; a tag that cannot be read counts as a
// link's, so what cannot be told is never entered.
DWORD reparse_tag_of(HANDLE h, DWORD attributes);

// The calling thread's last error as a SysError.
SysError last_error();

// Every sharing mode: the floor's handles let others read, write, rename and delete.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The entry `name` directly below the open folder `root`, opened as itself (a reparse point is
// never followed), every sharing mode allowed; `options` adds the kind it must be (NtCreateFile's
// FILE_DIRECTORY_FILE, FILE_NON_DIRECTORY_FILE). INVALID_HANDLE_VALUE, and `why`, on failure.
HANDLE open_relative(HANDLE root, std::wstring_view name, ACCESS_MASK access, unsigned long options,
                     SysError* why);
// Deletes what `h` (opened with DELETE) is open on: POSIX semantics take the name away at once,
// even while another handle holds the file open; file systems without them take the classic
// disposition, which acts when the last handle closes.
SysError mark_for_deletion(HANDLE h);

}  // namespace tolvaris
