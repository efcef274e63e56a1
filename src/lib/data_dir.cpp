#include "lib/data_dir.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/text.h"
#include "platform/env.h"

namespace tolvaris {

namespace fs = std::filesystem;

std::optional<std::string> app_data_dir() {
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home + "/.tolvaris";
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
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
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (ec) return Error{ec.message()};
  // A unique name beside the target, so two writers never share a temporary file.
  std::string tmp = path + ".tmp.XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return Error{std::strerror(errno)};
  ::fchmod(fd, 0644);
  auto w = write_all(fd, content);
  if (w.ok() && ::fsync(fd) != 0) w = Error{std::strerror(errno)};
  ::close(fd);
  if (w.ok() && ::rename(tmp.c_str(), path.c_str()) != 0) w = Error{std::strerror(errno)};
  if (!w.ok()) ::unlink(tmp.c_str());
  return w;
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
  int fd = ::open((dir + "/errors.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return Error{std::strerror(errno)};
  auto w = write_all(fd, entry);
  ::close(fd);
  return w;
}

}  // namespace tolvaris
