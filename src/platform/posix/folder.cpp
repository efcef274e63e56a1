#include "platform/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/paths.h"
#include "platform/posix/stat_info.h"

namespace tolvaris {

namespace {

int fd_of(std::intptr_t h) { return static_cast<int>(h); }

void note(SysError* why, int err) {
  if (why) *why = system_error(err);
}

// A folder below `dirfd`, never through a link (none of the path's components may be one),
// and with `same_mount` never across a mount point.
int open_dir_at(int dirfd, const char* rel, bool same_mount) {
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | (same_mount ? RESOLVE_NO_XDEV : 0);
  long fd;
  do {
    fd = ::syscall(SYS_openat2, dirfd, rel, &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
  int old = ::openat(dirfd, rel, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat from, to;
  // Without openat2 only another device shows a mount.
  if (old >= 0 && same_mount &&
      (::fstat(dirfd, &from) != 0 || ::fstat(old, &to) != 0 || from.st_dev != to.st_dev)) {
    ::close(old);
    errno = EXDEV;
    return -1;
  }
  return old;
}

// A folder `len` bytes of `rel` below `anchor`. A path past PATH_MAX is opened piece by piece,
// each piece shorter than PATH_MAX, holding two handles at most.
int open_below_fd(int anchor, const char* rel, std::size_t len, bool same_mount) {
  std::string piece;
  if (len < PATH_MAX) {
    piece.assign(rel, len);
    return open_dir_at(anchor, piece.c_str(), same_mount);
  }
  int fd = anchor;
  std::size_t at = 0;
  while (at < len) {
    std::size_t end = len;
    if (len - at >= PATH_MAX) {
      std::string_view window(rel + at, PATH_MAX - 1);
      std::size_t slash = window.rfind('/');
      if (slash == std::string_view::npos || slash == 0) {
        if (fd != anchor) ::close(fd);
        errno = ENAMETOOLONG;
        return -1;
      }
      end = at + slash;
    }
    piece.assign(rel + at, end - at);
    int next = open_dir_at(fd, piece.c_str(), same_mount);
    int err = errno;
    if (fd != anchor) ::close(fd);
    if (next < 0) {
      errno = err;
      return -1;
    }
    fd = next;
    at = end + 1;
  }
  return fd;
}

EntryType type_of_dirent(unsigned char d_type) {
  return d_type == DT_DIR   ? EntryType::Dir
         : d_type == DT_LNK ? EntryType::Link
         : d_type == DT_REG ? EntryType::File
                            : EntryType::Other;
}

}  // namespace

Folder::Folder(Folder&& o) noexcept : handle_(std::exchange(o.handle_, NONE)) {}

Folder& Folder::operator=(Folder&& o) noexcept {
  if (this != &o) {
    if (handle_ != NONE) ::close(fd_of(handle_));
    handle_ = std::exchange(o.handle_, NONE);
  }
  return *this;
}

Folder::~Folder() {
  if (handle_ != NONE) ::close(fd_of(handle_));
}

Folder Folder::open(const std::string& path, SysError* why) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    note(why, errno);
    return Folder();
  }
  return Folder(fd);
}

Folder Folder::reach(const std::string& path, SysError* why) {
  auto parts = path_components(path);
  if (parts.empty() || parts[0] != "/") {
    note(why, EINVAL);
    return Folder();
  }
  // O_PATH: passing through needs search permission only, not read permission.
  int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::string part;
  for (std::size_t i = 1; i < parts.size() && fd >= 0; ++i) {
    part.assign(parts[i]);
    int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int err = errno;
    ::close(fd);
    fd = next;
    errno = err;
  }
  if (fd < 0) {
    note(why, errno);
    return Folder();
  }
  return Folder(fd);
}

Folder Folder::open_below(std::string_view rel, bool same_mount, SysError* why) const {
  int fd = open_below_fd(fd_of(handle_), rel.data(), rel.size(), same_mount);
  if (fd < 0) {
    note(why, errno);
    return Folder();
  }
  return Folder(fd);
}

Folder Folder::parent(SysError* why) const {
  int fd = ::openat(fd_of(handle_), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    note(why, errno);
    return Folder();
  }
  return Folder(fd);
}

std::optional<FileInfo> Folder::info(SysError* why) const {
  struct stat st;
  if (::fstat(fd_of(handle_), &st) != 0) {
    note(why, errno);
    return std::nullopt;
  }
  return info_of_stat(st);
}

std::optional<FileInfo> Folder::entry_info(const std::string& name, SysError* why) const {
  struct stat st;
  if (::fstatat(fd_of(handle_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    note(why, errno);
    return std::nullopt;
  }
  return info_of_stat(st);
}

std::optional<std::uint64_t> Folder::mount_key(const std::string& name) const {
  return mount_key_at(fd_of(handle_), name.c_str());
}

SysError Folder::remove(const std::string& name, bool folder) const {
  if (::unlinkat(fd_of(handle_), name.c_str(), folder ? AT_REMOVEDIR : 0) == 0) return {};
  return system_error(errno);
}

FolderListing::FolderListing(const Folder& folder, bool with_info)
    : folder_(folder), with_info_(with_info) {}

bool FolderListing::next(ListedEntry& e) {
  const int fd = fd_of(folder_.native());
  for (;;) {
    if (pos_ >= len_) {
      ssize_t n;
      do {
        n = ::getdents64(fd, buf_, sizeof buf_);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) {
        if (n < 0) error_ = system_error(errno);
        len_ = pos_ = 0;
        return false;
      }
      len_ = n;
      pos_ = 0;
    }
    auto* de = reinterpret_cast<const dirent64*>(buf_ + pos_);
    pos_ += de->d_reclen;
    const char* n = de->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    e.name = std::string_view(n, std::strlen(n));
    e.listed = type_of_dirent(de->d_type);
    e.info_error = {};
    if (with_info_) {
      struct stat st;
      if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        e.info = info_of_stat(st);
      } else {
        e.info.reset();
        e.info_error = system_error(errno);
      }
    }
    return true;
  }
}

}  // namespace tolvaris
