// The files the back end keeps for itself (the data folder's lists and histories, the error log,
// the hosts text handed to the elevated copy): whole-file reads, an exclusive lock held by an
// owner, a replacing write through a locked temporary file beside its target, and the folder
// look the start-up sweep of leftover temporary files needs. Paths are UTF-8 text; a failure
// answers the system's own text. The handles are owned here: above the floor none is seen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace tolvaris {

// The whole of the regular file at `path`, links followed; none when nothing is there (the entry
// or a folder on the way is missing). A folder, a pipe or a device answers "not a regular file"
// and is never waited on, even one put in the file's place while it is opened.
Result<std::optional<std::string>> read_regular_file(const std::string& path);

// The whole of whatever the path names, opened as it is (links followed); none only when no
// entry is there.
Result<std::optional<std::string>> read_whole_file(const std::string& path);

// Appends `text` to the regular file at `path` (links followed), made readable by everyone when
// missing. Nothing else there (a pipe, a device) can make the call wait: it fails with "not a
// regular file" or the open's error.
Result<Nothing> append_to_regular_file(const std::string& path, std::string_view text);

// Makes `folder` and every missing folder above it (nothing for ""); the error's text when that
// fails.
Result<Nothing> make_folders(const std::string& folder);

// Renames `from` to `to`, replacing the entry there in one step.
Result<Nothing> rename_over(const std::string& from, const std::string& to);

// Renames `from` to `to` unless an entry is at `to` already: true when renamed, false when `to`
// is taken (nothing moved).
Result<bool> rename_no_replace(const std::string& from, const std::string& to);

// The exclusive lock on one file, owned: held until destroyed. Advisory, per open file: every
// taker of ours waits for it, in this process and in others (flock; LockFileEx on Windows).
class FileLock {
 public:
  // Waits for the lock on the file at `path`, made (this user only) when missing. A link as the
  // path's last step is not followed and only a regular file is locked, so nothing put there can
  // hold the call: "not a regular file", or the system's text.
  static Result<FileLock> take(const std::string& path);
  FileLock(FileLock&& o) noexcept;
  // Swaps: what this held before is let go when `o` is destroyed.
  FileLock& operator=(FileLock&& o) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  static constexpr std::intptr_t NONE = -1;
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = NONE;
};

// A new file beside the one it is to replace, named `prefix` and six letters or digits, so two
// writers never share one; readable by everyone, written by this user. Held open and locked
// (FileLock's kind, taken right after it is made) until close(), so a sweep that finds it while
// its writer lives leaves it. Written, flushed, closed, then renamed over its target.
class ReplacementFile {
 public:
  static Result<ReplacementFile> create(const std::string& prefix);
  ReplacementFile(ReplacementFile&& o) noexcept;
  ReplacementFile& operator=(ReplacementFile&& o) noexcept;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();  // closes it when still open

  // Its path: `prefix` and the six characters.
  const std::string& path() const { return path_; }
  // Writes all of `content` after what was written before.
  Result<Nothing> write(std::string_view content);
  // What was written reaches the disk (fsync; FlushFileBuffers on Windows).
  Result<Nothing> flush();
  // Closes it, letting its lock go; the file stays under its name.
  void close();

 private:
  static constexpr std::intptr_t NONE = -1;
  ReplacementFile(std::intptr_t handle, std::string path)
      : handle_(handle), path_(std::move(path)) {}
  std::intptr_t handle_ = NONE;
  std::string path_;
};

class DataFolder;

// An entry of a DataFolder opened to be judged and perhaps removed: what it is comes from the
// open handle, so it tells of the file opened whatever its name names later. Closed (its lock
// let go) when destroyed.
class HeldEntry {
 public:
  HeldEntry(HeldEntry&& o) noexcept;
  HeldEntry& operator=(HeldEntry&& o) noexcept;
  HeldEntry(const HeldEntry&) = delete;
  HeldEntry& operator=(const HeldEntry&) = delete;
  ~HeldEntry();

  // A regular file: not a folder, a pipe or a device (a link is never held).
  bool regular() const { return regular_; }
  // Last written, in seconds since 1970.
  std::int64_t modified_secs() const { return modified_secs_; }
  // Takes its exclusive lock (FileLock's kind) when no one holds it; never waits.
  bool try_lock();

 private:
  friend class DataFolder;
  static constexpr std::intptr_t NONE = -1;
  HeldEntry() = default;
  std::intptr_t handle_ = NONE;
  bool regular_ = false;
  std::int64_t modified_secs_ = 0;
  // Its identity: the volume (device) it lies on and its number there.
  std::uint64_t volume_ = 0, file_ = 0;
};

// A folder held open to list and to judge its entries one by one, never through a link below it
// (a link as `path` itself is followed). Closed when destroyed.
class DataFolder {
 public:
  // None when it cannot be opened (missing, not a folder, no permission).
  static std::optional<DataFolder> open(const std::string& path);
  DataFolder(DataFolder&& o) noexcept;
  DataFolder& operator=(DataFolder&& o) noexcept;
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;
  ~DataFolder();

  // The names in it in the order the file system lists them, "." and ".." left out; as many as
  // could be read.
  std::vector<std::string> names() const;
  // The entry `name` opened to be judged, link not followed, never waited on (a pipe or a device
  // is opened without blocking); none when it cannot be opened or looked at.
  std::optional<HeldEntry> hold(const std::string& name) const;
  // Whether `name` still names the file `held` is (link not followed); false when it cannot be
  // told.
  bool still_names(const std::string& name, const HeldEntry& held) const;
  // Removes the entry `name` (not a folder), link not followed; a failure leaves it there.
  void remove(const std::string& name) const;

 private:
  static constexpr std::intptr_t NONE = -1;
  explicit DataFolder(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = NONE;
};

}  // namespace tolvaris
