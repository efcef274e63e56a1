// Files by path and the portable record of what an entry is: the kind, the 64-bit length, the
// modification time, the identity and the volume, copied from what the system says right where
// it is read. Above the floor no system record (a stat, a find record) is ever seen. Also the
// private files the back end makes for an outside program to read or fill.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/quantity.h"
#include "base/result.h"

namespace tolvaris {

// A link is a symbolic link or a junction (a reparse point of the name-surrogate kind).
enum class EntryType : std::uint8_t { File, Dir, Link, Other };

// A file's identity on this machine: the volume it lies on and its number there.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileId&) const = default;
};
struct FileIdHash {
  std::size_t operator()(const FileId& f) const {
    return std::hash<std::uint64_t>()(f.file * 0x9E3779B97F4A7C15ull ^ f.volume);
  }
};

// A modification time: seconds since 1970 (negative before) and the nanoseconds within it.
struct FileTime {
  std::int64_t sec = 0;
  std::uint32_t nsec = 0;
  auto operator<=>(const FileTime&) const = default;
};

// What one entry is, by its own metadata (a link is not read through).
struct FileInfo {
  EntryType type = EntryType::Other;
  Bytes size{0};  // the entry's length as the file system gives it; a link's names its target
  FileTime modified;
  FileId id;  // id.volume is the volume (device) the entry lies on
};

// Why a step on the file system failed: the kind the code above decides on, and the system's
// own error number, which gives the text.
enum class FsFault : std::uint8_t {
  None,
  NotFound,    // no such entry (it vanished)
  NotAFolder,  // a link or a file where a folder was to be opened
  Other,
};
struct SysError {
  FsFault fault = FsFault::None;
  int code = 0;  // the system's error number
  explicit operator bool() const { return fault != FsFault::None; }
  // The system's text for the error ("" for none).
  std::string text() const;
};
// The error the system's number `code` stands for (none for 0).
SysError system_error(int code);

// The entry `path` names: with `follow_links` a link answers for its target (a dangling one is
// none), else for itself. None when it cannot be looked at; `why`, when given, says why.
std::optional<FileInfo> file_info(const std::string& path, bool follow_links,
                                  SysError* why = nullptr);

enum class FileKind { Missing, Regular, Folder, Link, Other };

// What the path names; Missing also when it cannot be looked at (no permission on the way). With
// `follow_links` a link answers for its target (and a dangling one is Missing), else it is Link.
FileKind file_kind(const std::string& path, bool follow_links);

// A new file in `folder` named `prefix` and a few random letters, readable and writable by this
// user only, holding `content`; its path. Nothing is left behind when it fails.
Result<std::string> write_private_file(const std::string& folder, const std::string& prefix,
                                       const std::string& content);

// Removes the file at the path; a file already gone is no failure.
Result<Nothing> remove_file(const std::string& path);

}  // namespace tolvaris
