#include "platform/open_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/open_to_read.h"
#include "platform/posix/stat_info.h"

namespace tolvaris {

OpenFile::OpenFile(OpenFile&& o) noexcept : handle_(std::exchange(o.handle_, NONE)) {}

OpenFile& OpenFile::operator=(OpenFile&& o) noexcept {
  if (this != &o) {
    if (handle_ != NONE) ::close(static_cast<int>(handle_));
    handle_ = std::exchange(o.handle_, NONE);
  }
  return *this;
}

OpenFile::~OpenFile() {
  if (handle_ != NONE) ::close(static_cast<int>(handle_));
}

int open_to_read(int dir, const char* name, bool follow_link) {
  // O_NONBLOCK: a fifo or a device put in a file's place is never waited on.
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
  return ::openat(dir, name, flags);
}

OpenFile OpenFile::open(const std::string& path, bool follow_link, ReadPattern reads,
                        SysError* why) {
  int fd = open_to_read(AT_FDCWD, path.c_str(), follow_link);
  if (fd < 0) {
    if (why) *why = system_error(errno);
    return OpenFile();
  }
  // RANDOM turns read-ahead off for this open file (on Linux a 16 KiB read at the start of a file
  // otherwise brings in four times that). A new open already has the device's normal read-ahead,
  // so a whole-file read needs no call. Advice only: a failure (a pipe in a file's place) is
  // ignored.
  if (reads == ReadPattern::Pieces) (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  return OpenFile(fd);
}

std::optional<FileInfo> OpenFile::info() const {
  struct stat st;
  if (handle_ == NONE || ::fstat(static_cast<int>(handle_), &st) != 0) return std::nullopt;
  return info_of_stat(st);
}

std::optional<std::size_t> OpenFile::read_at(void* buf, std::size_t len,
                                             std::uint64_t offset) const {
  for (;;) {
    ssize_t n = ::pread(static_cast<int>(handle_), buf, len, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::nullopt;
  }
}

}  // namespace tolvaris
