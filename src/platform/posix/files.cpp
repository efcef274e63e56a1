#include "platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/posix/stat_info.h"

namespace tolvaris {

SysError system_error(int code) {
  if (code == 0) return {};
  FsFault fault = code == ENOENT                     ? FsFault::NotFound
                  : code == ELOOP || code == ENOTDIR ? FsFault::NotAFolder
                                                     : FsFault::Other;
  return SysError{fault, code};
}

std::string SysError::text() const {
  return fault == FsFault::None ? std::string() : std::system_category().message(code);
}

std::optional<FileInfo> file_info(const std::string& path, bool follow_links, SysError* why) {
  struct stat st;
  int rc = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) {
    if (why) *why = system_error(errno);
    return std::nullopt;
  }
  return info_of_stat(st);
}

FileKind file_kind(const std::string& path, bool follow_links) {
  struct stat st;
  int rc = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return FileKind::Missing;
  if (S_ISREG(st.st_mode)) return FileKind::Regular;
  if (S_ISDIR(st.st_mode)) return FileKind::Folder;
  if (S_ISLNK(st.st_mode)) return FileKind::Link;
  return FileKind::Other;
}

Result<std::string> write_private_file(const std::string& folder, const std::string& prefix,
                                       const std::string& content) {
  std::string path = folder + "/" + prefix + "XXXXXX";
  int fd = ::mkstemp(path.data());  // 0600: only this user reads or changes it
  if (fd < 0) return Error{std::strerror(errno)};
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(path.c_str());
      return Error{why};
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    std::string why = std::strerror(errno);
    ::unlink(path.c_str());
    return Error{why};
  }
  return path;
}

Result<Nothing> remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Error{std::strerror(errno)};
  return Nothing{};
}

}  // namespace tolvaris
