// Open folders and their listings. Entries below an open folder are opened, looked at and
// removed relative to it, never through a link, so a name swapped for a link meanwhile is
// removed or passed over itself, never followed; depth is not limited by any path length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace tolvaris {

// One open folder, owned: closed once, never copied.
class Folder {
 public:
  Folder() = default;  // holds none
  Folder(Folder&& o) noexcept;
  Folder& operator=(Folder&& o) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();
  explicit operator bool() const { return handle_ != NONE; }

  // The folder at `path` to list; a link as the path's last step is followed (a root that is a
  // link is entered).
  static Folder open(const std::string& path, SysError* why = nullptr);
  // The folder at the absolute `path`, reached one name at a time without following any link.
  // It need only be passable, not readable: for looking at and removing the entries in it.
  static Folder reach(const std::string& path, SysError* why = nullptr);
  // The folder `rel` below this one to list ("a/b/c", any length), no link on the way; with
  // `same_mount`, never across a mount point.
  Folder open_below(std::string_view rel, bool same_mount, SysError* why = nullptr) const;
  // The folder this one lies in, to climb back; the caller checks it is the one it came from.
  Folder parent(SysError* why = nullptr) const;

  // The folder's own metadata.
  std::optional<FileInfo> info(SysError* why = nullptr) const;
  // The metadata of the entry `name` directly in this folder, links not followed.
  std::optional<FileInfo> entry_info(const std::string& name, SysError* why = nullptr) const;
  // The mount holding this folder (`name` empty) or its entry `name`, links not followed: two
  // entries on one mount answer the same key, a bind mount of a folder on the same volume
  // included. None when it cannot be told.
  std::optional<std::uint64_t> mount_key(const std::string& name = {}) const;
  // Removes the entry `name` (a folder, which must be empty, when `folder`), link not followed.
  SysError remove(const std::string& name, bool folder) const;

  // The system's handle, for the floor's own implementations.
  std::intptr_t native() const { return handle_; }

 private:
  static constexpr std::intptr_t NONE = -1;
  explicit Folder(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = NONE;
};

// One entry of a listing.
struct ListedEntry {
  std::string_view name;  // valid until the listing moves on
  // Windows: the system's name holds an unpaired surrogate, which `name` shows as U+FFFD, so
  // the entry cannot be opened by it. POSIX names are the system's bytes and never lossy.
  bool shown_lossily = false;
  EntryType listed = EntryType::Other;  // the kind the listing itself gives
  std::optional<FileInfo> info;         // listings with metadata: the entry's own
  SysError info_error;                  // why `info` is none
};

// The entries of an open folder in the order the file system lists them, "." and ".." left
// out, read in chunks into one buffer. The folder must outlive the listing.
class FolderListing {
 public:
  // With `with_info`, each entry comes with its own metadata (links not followed).
  FolderListing(const Folder& folder, bool with_info);
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  // The next entry; false at the end, or when the folder cannot be read further (`error`).
  bool next(ListedEntry& e);
  // Why the listing ended early; none when it reached the end.
  SysError error() const { return error_; }

 private:
  const Folder& folder_;
  bool with_info_;
  long len_ = 0, pos_ = 0;
  SysError error_;
  bool started_ = false;
  std::uint64_t volume_ = 0;  // where entries come without it, the folder's volume
  std::string name_;          // where a system gives names in another form, the converted one
  alignas(8) unsigned char buf_[32768];
};

}  // namespace tolvaris
