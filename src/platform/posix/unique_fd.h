// The owner of a POSIX file descriptor that stays inside the POSIX side (a pipe, a socket, a file
// being set up): closes it once, never copied; a move leaves the source empty and closes what the
// target held before. A descriptor held by a type of a neutral header (OpenFile, Folder,
// FileLock, ...) is owned by that type, whose header cannot name this one.
#pragma once

#include <unistd.h>

#include <utility>

namespace tolvaris {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) reset(std::exchange(o.fd_, -1));
    return *this;
  }
  ~UniqueFd() { reset(); }

  // The descriptor, still owned here; -1 when empty.
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes what is held and takes `fd` (-1: holds nothing).
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace tolvaris
