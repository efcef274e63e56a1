#include "platform/data_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/open_file.h"
#include "platform/posix/open_to_read.h"
#include "platform/posix/unique_fd.h"

namespace tolvaris {

namespace {

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

// Everything left to read from an open file; the handle stays open.
Result<std::string> read_all(int fd) {
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{std::strerror(errno)};
    }
    if (n == 0) return text;
    text.append(buf, static_cast<size_t>(n));
  }
}

Result<Nothing> write_all(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{std::strerror(errno)};
    }
    if (n == 0) return Error{"failed to write whole buffer"};
    done += static_cast<size_t>(n);
  }
  return Nothing{};
}

}  // namespace

Result<std::optional<std::string>> read_regular_file(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
    return Error{std::strerror(errno)};
  }
  if (::stat(path.c_str(), &st) != 0) return Error{std::strerror(errno)};
  if (!S_ISREG(st.st_mode)) return Error{"not a regular file"};
  // Non-blocking, so a FIFO put in its place after the look cannot hold the open either.
  SysError why;
  OpenFile file = OpenFile::open(path, true, ReadPattern::Whole, &why);
  if (!file) return Error{why.text()};
  auto info = file.info();
  if (!info || info->type != EntryType::File) return Error{"not a regular file"};
  auto text = read_all(static_cast<int>(file.native()));
  if (!text) return Error{text.error()};
  return std::optional<std::string>(std::move(text).value());
}

Result<std::optional<std::string>> read_whole_file(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return std::optional<std::string>();
    return Error{std::strerror(errno)};
  }
  auto text = read_all(fd.get());
  if (!text) return Error{text.error()};
  return std::optional<std::string>(std::move(text).value());
}

Result<Nothing> append_to_regular_file(const std::string& path, std::string_view text) {
  // Non-blocking and checked: a FIFO or device put there must never hold the caller (the event
  // loop) in open or write.
  UniqueFd fd(::open(path.c_str(),
                     O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
  if (!fd) return Error{std::strerror(errno)};
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Error{"not a regular file"};
  return write_all(fd.get(), text);
}

Result<Nothing> rename_over(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return Error{std::strerror(errno)};
  return Nothing{};
}

Result<bool> rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) return Error{std::strerror(errno)};
  struct stat st;  // a file system without the flag: look, then rename
  if (::lstat(to.c_str(), &st) == 0) return false;
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  return Error{std::strerror(errno)};
}

Result<FileLock> FileLock::take(const std::string& path) {
  // Non-blocking and checked, so nothing put in its place can hold the open.
  int fd =
      ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return Error{std::strerror(errno)};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error{"not a regular file"};
  }
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    std::string why = std::strerror(errno);
    ::close(fd);
    return Error{why};
  }
  return FileLock(fd);
}

FileLock::FileLock(FileLock&& o) noexcept : handle_(std::exchange(o.handle_, NONE)) {}

FileLock& FileLock::operator=(FileLock&& o) noexcept {
  std::swap(handle_, o.handle_);
  return *this;
}

FileLock::~FileLock() {
  if (handle_ != NONE) ::close(fd_of(handle_));  // the lock goes with the last descriptor
}

Result<ReplacementFile> ReplacementFile::create(const std::string& prefix) {
  // mkostemp puts six letters or digits in place of "XXXXXX".
  std::string path = prefix + "XXXXXX";
  int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return Error{std::strerror(errno)};
  // Held until the close: the start-up sweep leaves a locked temporary file alone.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  ::fchmod(fd, 0644);
  return ReplacementFile(fd, std::move(path));
}

Result<Nothing> ReplacementFile::write(std::string_view content) {
  return write_all(fd_of(handle_), content);
}

Result<Nothing> ReplacementFile::flush() {
  if (::fsync(fd_of(handle_)) != 0) return Error{std::strerror(errno)};
  return Nothing{};
}

void ReplacementFile::close() {
  if (handle_ != NONE) ::close(fd_of(std::exchange(handle_, NONE)));
}

HeldEntry::HeldEntry(HeldEntry&& o) noexcept
    : handle_(std::exchange(o.handle_, NONE)),
      regular_(o.regular_),
      modified_secs_(o.modified_secs_),
      volume_(o.volume_),
      file_(o.file_) {}

HeldEntry& HeldEntry::operator=(HeldEntry&& o) noexcept {
  if (this != &o) {
    if (handle_ != NONE) ::close(fd_of(handle_));
    handle_ = std::exchange(o.handle_, NONE);
    regular_ = o.regular_;
    modified_secs_ = o.modified_secs_;
    volume_ = o.volume_;
    file_ = o.file_;
  }
  return *this;
}

HeldEntry::~HeldEntry() {
  if (handle_ != NONE) ::close(fd_of(handle_));
}

bool HeldEntry::try_lock() { return ::flock(fd_of(handle_), LOCK_EX | LOCK_NB) == 0; }

std::optional<DataFolder> DataFolder::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return DataFolder(fd);
}

DataFolder::DataFolder(DataFolder&& o) noexcept : handle_(std::exchange(o.handle_, NONE)) {}

DataFolder& DataFolder::operator=(DataFolder&& o) noexcept {
  if (this != &o) {
    if (handle_ != NONE) ::close(fd_of(handle_));
    handle_ = std::exchange(o.handle_, NONE);
  }
  return *this;
}

DataFolder::~DataFolder() {
  if (handle_ != NONE) ::close(fd_of(handle_));
}

std::vector<std::string> DataFolder::names() const {
  std::vector<std::string> out;
  // Through a copy of the handle: closedir closes what fdopendir took.
  if (DIR* d = ::fdopendir(::dup(fd_of(handle_)))) {
    while (dirent* de = ::readdir(d)) {
      if (std::strcmp(de->d_name, ".") == 0 || std::strcmp(de->d_name, "..") == 0) continue;
      out.emplace_back(de->d_name);
    }
    ::closedir(d);
  }
  return out;
}

std::optional<HeldEntry> DataFolder::hold(const std::string& name) const {
  HeldEntry held;
  int f = open_to_read(fd_of(handle_), name.c_str(), false);
  if (f < 0) return std::nullopt;
  held.handle_ = f;  // closed with `held` from here on
  struct stat st;
  if (::fstat(f, &st) != 0) return std::nullopt;
  held.regular_ = S_ISREG(st.st_mode);
  held.modified_secs_ = st.st_mtime;
  held.volume_ = st.st_dev;
  held.file_ = st.st_ino;
  return held;
}

bool DataFolder::still_names(const std::string& name, const HeldEntry& held) const {
  struct stat named;
  return ::fstatat(fd_of(handle_), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         named.st_dev == held.volume_ && named.st_ino == held.file_;
}

void DataFolder::remove(const std::string& name) const {
  ::unlinkat(fd_of(handle_), name.c_str(), 0);
}

}  // namespace tolvaris
