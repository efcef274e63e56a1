#include "lib/data_dir.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "lib/text.h"
#include "platform/env.h"

namespace tolvaris {

namespace fs = std::filesystem;

std::optional<std::string> app_data_dir() {
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home + "/.tolvaris";
}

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

Result<std::optional<std::string>> read_data_file(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
    return Error{std::strerror(errno)};
  }
  if (::stat(path.c_str(), &st) != 0) return Error{std::strerror(errno)};
  if (!S_ISREG(st.st_mode)) return Error{"not a regular file"};
  // Non-blocking, so a FIFO put in its place after the look cannot hold the open either.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Error{std::strerror(errno)};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error{"not a regular file"};
  }
  auto text = read_all(fd);
  ::close(fd);
  if (!text) return Error{text.error()};
  return std::optional<std::string>(std::move(text).value());
}

std::optional<std::string> read_file(const std::string& path) {
  auto r = read_data_file(path);
  if (!r) return std::nullopt;
  return std::move(r).value();
}

namespace {

Result<Nothing> write_all(int fd, const std::string& data) {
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

Result<Nothing> write_file_atomic(const std::string& path, const std::string& content) {
  return write_file_atomic_with(path, content, {});
}

Result<Nothing> write_file_atomic_with(const std::string& path, const std::string& content,
                                       const DataFileHooks& hooks) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (ec) return Error{ec.message()};
  // A unique name beside the target, so two writers never share a temporary file.
  std::string tmp = path + ".tmp.XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return Error{std::strerror(errno)};
  // Held until the close: the start-up sweep leaves a locked temporary file alone.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  ::fchmod(fd, 0644);
  auto w = write_all(fd, content);
  if (w.ok() && ::fsync(fd) != 0) w = Error{std::strerror(errno)};
  if (w.ok() && hooks.before_rename) hooks.before_rename(tmp);
  ::close(fd);
  if (w.ok() && ::rename(tmp.c_str(), path.c_str()) != 0) w = Error{std::strerror(errno)};
  if (!w.ok()) ::unlink(tmp.c_str());
  return w;
}

namespace {

// "<name>.tmp." and the six letters or digits that mkostemp put in place of "XXXXXX".
bool is_write_litter(std::string_view entry, std::string_view name) {
  constexpr std::string_view MID = ".tmp.";
  if (entry.size() != name.size() + MID.size() + 6) return false;
  if (!entry.starts_with(name) || entry.substr(name.size(), MID.size()) != MID) return false;
  for (char c : entry.substr(name.size() + MID.size())) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

void remove_write_litter(const std::string& dir, std::span<const char* const> names) {
  remove_write_litter_with(dir, names, {});
}

void remove_write_litter_with(const std::string& dir, std::span<const char* const> names,
                              const DataFileHooks& hooks) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  std::vector<std::string> litter;
  if (DIR* d = ::fdopendir(::dup(fd))) {
    while (dirent* de = ::readdir(d)) {
      for (const char* name : names) {
        if (is_write_litter(de->d_name, name)) litter.emplace_back(de->d_name);
      }
    }
    ::closedir(d);
  }
  const std::time_t now = std::time(nullptr);
  for (const auto& entry : litter) {
    int f = ::openat(fd, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (f < 0) continue;
    struct stat held, named;
    // A writer locks its file right after making it, so a young file may still be unlocked.
    bool stale = ::fstat(f, &held) == 0 && S_ISREG(held.st_mode) &&
                 now - held.st_mtime >= WRITE_LITTER_MIN_AGE_SECS &&
                 ::flock(f, LOCK_EX | LOCK_NB) == 0;
    if (stale && hooks.after_judged) hooks.after_judged(dir + "/" + entry);
    // Still the file looked at under that name.
    if (stale && ::fstatat(fd, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      ::unlinkat(fd, entry.c_str(), 0);
    }
    ::close(f);
  }
  ::close(fd);
}

Result<DataFileLock> DataFileLock::take(const std::string& data_file) {
  std::error_code ec;
  fs::create_directories(fs::path(data_file).parent_path(), ec);
  if (ec) return Error{ec.message()};
  const std::string path = data_file + ".lock";
  // Non-blocking and checked, so nothing put in its place can hold the open.
  int fd =
      ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return Error{path + ": " + std::strerror(errno)};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error{path + ": not a regular file"};
  }
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    std::string why = path + ": " + std::strerror(errno);
    ::close(fd);
    return Error{why};
  }
  return DataFileLock(fd);
}

DataFileLock::DataFileLock(DataFileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DataFileLock& DataFileLock::operator=(DataFileLock&& other) noexcept {
  std::swap(fd_, other.fd_);
  return *this;
}

DataFileLock::~DataFileLock() {
  if (fd_ >= 0) ::close(fd_);  // the lock goes with the last descriptor
}

Result<std::string> keep_aside(const std::string& path) {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  char stamp[32] = "";
  if (::gmtime_r(&now, &utc) != nullptr) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  const std::string base = path + ".unreadable-" + stamp;
  for (int n = 0; n < 100; ++n) {
    std::string aside = n == 0 ? base : base + "-" + std::to_string(n);
    // Never replaces an earlier copy kept aside.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      return aside;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return Error{std::strerror(errno)};
    struct stat st;  // a file system without the flag: look, then rename
    if (::lstat(aside.c_str(), &st) == 0) continue;
    if (::rename(path.c_str(), aside.c_str()) == 0) return aside;
    return Error{std::strerror(errno)};
  }
  return Error{"no free name beside it"};
}

Result<Nothing> log_error(const std::string& context, const std::string& message) {
  auto home = home_dir();
  if (!home) return Error{"No home directory"};
  std::string dir = *home + "/.tolvaris/logs";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Error{ec.message()};
  std::string entry = std::string("[v") + APP_VERSION + "] [" + cut_chars(context, 60) + "] " +
                      cut_chars(message, 2000) + "\n";
  // Non-blocking and checked like the other data files: a FIFO or device put there must never
  // hold the caller (the event loop) in open or write.
  int fd = ::open((dir + "/errors.log").c_str(),
                  O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return Error{std::strerror(errno)};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error{"not a regular file"};
  }
  auto w = write_all(fd, entry);
  ::close(fd);
  return w;
}

}  // namespace tolvaris
