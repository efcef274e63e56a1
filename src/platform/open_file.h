// A file opened to be read, owned: the floor's one open of a file to read, told at the open how
// it is about to be read; its metadata from the open handle, and reads at an offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/files.h"

namespace tolvaris {

// How an open file is about to be read, so the system sizes its read-ahead to it. Advice only:
// a system that ignores it reads the same bytes, at its own pace.
enum class ReadPattern {
  Pieces,  // a few small reads (a head, a tail): read exactly what is asked, no read-ahead
  Whole,   // front to back: read ahead of the reads (Windows: its sequential-scan caching)
};

class OpenFile {
 public:
  OpenFile() = default;  // holds none
  OpenFile(OpenFile&& o) noexcept;
  OpenFile& operator=(OpenFile&& o) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile();
  explicit operator bool() const { return handle_ != NONE; }

  // The entry at `path` opened to read, without waiting on a device or pipe; with
  // `follow_link` false a link as the path's last step is not opened. A folder opens too: the
  // caller checks info() for what it needs (most need EntryType::File).
  static OpenFile open(const std::string& path, bool follow_link, ReadPattern reads,
                       SysError* why = nullptr);

  // The metadata of what was opened (not of what the path names now).
  std::optional<FileInfo> info() const;
  // Up to `len` bytes at `offset` into `buf`: the count read, 0 at the end; none on failure.
  std::optional<std::size_t> read_at(void* buf, std::size_t len, std::uint64_t offset) const;

  // The system's handle, for the floor's own implementations.
  std::intptr_t native() const { return handle_; }

 private:
  static constexpr std::intptr_t NONE = -1;
  explicit OpenFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = NONE;
};

}  // namespace tolvaris
