// The per-user data folder ~/.tolvaris, whole-file reads and replacing writes, the error log.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/result.h"
#include "platform/data_files.h"

namespace tolvaris {

inline constexpr const char* APP_VERSION = "1.0.0";

// The files kept in the data folder, each replaced whole by write_file_atomic.
inline constexpr const char* DATA_FILES[] = {"exclusions.txt", "cleanups.json", "removals.json"};

// The home folder's ".tolvaris" folder; none without a home folder. Computes only, creates nothing.
std::optional<std::string> app_data_dir();

// The whole of a regular file (links followed); none when nothing is at the path; an error
// text when something is there that cannot be read: no permission, a folder, a FIFO or a
// device (never opened, so never waited on).
Result<std::optional<std::string>> read_data_file(const std::string& path);

// The whole of a regular file; none when it is missing or unreadable.
std::optional<std::string> read_file(const std::string& path);

// Replaces the file whole: parents created, a temporary file beside it, then a rename, so a
// reader never sees half a file and a failed write leaves the old one. The temporary file is
// locked (flock) by the writer for as long as it exists under its temporary name.
Result<Nothing> write_file_atomic(const std::string& path, const std::string& content);

// Test seams. `before_rename`: called with the temporary file's path once it is written, while
// the writer still holds it open and locked, before it is renamed over the data file. `after_judged`: called with the path
// of each temporary file the start-up sweep judged stale, just before it looks at the name
// again and removes it.
struct DataFileHooks {
  std::function<void(const std::string& tmp)> before_rename;
  std::function<void(const std::string& tmp)> after_judged;
};
Result<Nothing> write_file_atomic_with(const std::string& path, const std::string& content,
                                       const DataFileHooks& hooks);

// An advisory lock (flock) on "<data file>.lock" beside a data file, held around each
// read-modify-write of that file. Every writer of ours takes it, in this process and in
// others, so no write is lost to another that overlaps it. Released when destroyed.
class DataFileLock {
 public:
  // Waits for the lock; the data file's folder is created when missing. An error text when
  // the lock file cannot be made or opened (or is not a regular file).
  static Result<DataFileLock> take(const std::string& data_file);
  DataFileLock(DataFileLock&& other) noexcept = default;
  // Swaps: the lock held here before is let go when `other` is destroyed.
  DataFileLock& operator=(DataFileLock&& other) noexcept = default;
  DataFileLock(const DataFileLock&) = delete;
  DataFileLock& operator=(const DataFileLock&) = delete;
  ~DataFileLock() = default;

 private:
  explicit DataFileLock(FileLock lock) : lock_(std::move(lock)) {}
  FileLock lock_;
};

// Temporary files younger than this may belong to a writer that has not locked them yet.
inline constexpr int WRITE_LITTER_MIN_AGE_SECS = 60;

// Removes from `dir` the temporary files that a replacing write of one of `names` leaves when
// the process dies before its rename: regular files named "<name>.tmp." + six letters or
// digits, nothing else, and only those that no live writer holds: unlocked and last written
// at least WRITE_LITTER_MIN_AGE_SECS ago.
void remove_write_litter(const std::string& dir, std::span<const char* const> names);
void remove_write_litter_with(const std::string& dir, std::span<const char* const> names,
                              const DataFileHooks& hooks);

// Moves a data file that cannot be read out of the way, beside itself as
// "<name>.unreadable-<UTC time>", never over an earlier one. Answers the new path.
Result<std::string> keep_aside(const std::string& path);

// Appends "[v1.0.0] [context] message\n" (context cut to 60, message to 2000 characters) to
// ~/.tolvaris/logs/errors.log. Only a regular file is written, and nothing there (a FIFO, a
// device) can make the call wait: such a log fails with "not a regular file" or the open's error.
Result<Nothing> log_error(const std::string& context, const std::string& message);

}  // namespace tolvaris
