// What the tests need of the system they run on: the process environment as the floor reads it
// (the C library's on POSIX; the system's own on Windows, through GetEnvironmentVariableW, which
// the C library's copy does not follow), and whether this is wine rather than Windows. Also the
// fixture steps the standard library cannot take on both systems alike: a file's modification
// time to the nanosecond, symbolic links, and folder chains past the path limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/files.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>
#endif

namespace tolvaris::test {

#ifdef _WIN32
// Defined in support/win32/system.cpp, so no test sees the system's headers.
std::optional<std::string> get_env(const std::string& name);
void set_env(const std::string& name, const std::optional<std::string>& value);
// Sets a variable to UTF-16 code units, an unpaired surrogate among them if need be: the
// Windows form of a value that is not text.
void set_env_units(const std::string& name, const std::u16string& value);
// True under wine (ntdll exports wine_get_version), for a skip that names the difference.
bool running_under_wine();
// The system's text for an error code (a Win32 one), its line break and final full stop left
// out, as a log line quotes it.
std::string system_message(int code);
// Sets the last-write time of a file or folder (links not followed) `seconds` into the past.
bool set_written_ago(const std::string& path, int seconds);
// Gives the folder an access list that lets everyone do everything but, when `denied`, list it.
bool set_listing_denied(const std::string& folder, bool denied);
// The system's text for a file that is not there (ERROR_FILE_NOT_FOUND), as the floor gives its
// error texts: without the closing line break and full stop. What starting a missing program
// answers.
std::string file_not_found_text();
void set_modified(const std::string& path, FileTime t);
std::optional<std::string> no_symlinks();
void make_symlink(const std::string& target, const std::string& link);
void make_folder_chain(const std::string& base, const std::string& name, int levels,
                       std::uint64_t leaf_size);
void remove_folder_chain(const std::string& base, const std::string& name, int levels);
#else
inline std::optional<std::string> get_env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? std::optional<std::string>(v) : std::nullopt;
}
inline void set_env(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}
inline bool running_under_wine() { return false; }
// Makes a FIFO (only this user may use it) at `path`; Windows keeps none among its files.
inline bool make_fifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }
inline std::string system_message(int code) { return std::strerror(code); }
inline std::string file_not_found_text() { return system_message(ENOENT); }

// Sets the modification time of the file at `path`; its access time is left as it is.
inline void set_modified(const std::string& path, FileTime t) {
  const timespec times[2] = {{0, UTIME_OMIT},
                             {static_cast<time_t>(t.sec), static_cast<long>(t.nsec)}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::filesystem::filesystem_error("utimensat", path, {errno, std::generic_category()});
  }
}

// Why a fixture cannot make symbolic links here (for the skip's notice); none when it can.
inline std::optional<std::string> no_symlinks() { return std::nullopt; }

// A symbolic link at `link` to `target`, a file or a folder.
inline void make_symlink(const std::string& target, const std::string& link) {
  std::filesystem::create_symlink(target, link);
}

// A chain of `levels` folders below `base`, each named `name`, ending in the file "leaf.bin" of
// `leaf_size` bytes: made one name at a time, relative to the folder above, so that no call
// sees a path past the system's limit. remove_folder_chain takes it away the same way.
inline void make_folder_chain(const std::string& base, const std::string& name, int levels,
                              std::uint64_t leaf_size) {
  std::vector<int> fds{::open(base.c_str(), O_RDONLY | O_DIRECTORY)};
  for (int i = 0; i < levels; ++i) {
    ::mkdirat(fds.back(), name.c_str(), 0700);
    fds.push_back(::openat(fds.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
  }
  int f = ::openat(fds.back(), "leaf.bin", O_WRONLY | O_CREAT, 0600);
  const bool sized = ::ftruncate(f, static_cast<off_t>(leaf_size)) == 0;
  ::close(f);
  for (int fd : fds) ::close(fd);
  if (!sized) throw std::runtime_error("the folder chain's leaf could not be made");
}
inline void remove_folder_chain(const std::string& base, const std::string& name, int levels) {
  std::vector<int> fds{::open(base.c_str(), O_RDONLY | O_DIRECTORY)};
  for (int i = 0; i < levels; ++i) {
    fds.push_back(::openat(fds.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
  }
  ::unlinkat(fds.back(), "leaf.bin", 0);
  for (int i = levels; i > 0; --i) {
    ::close(fds[i]);
    ::unlinkat(fds[i - 1], name.c_str(), AT_REMOVEDIR);
  }
  ::close(fds[0]);
}
#endif

}  // namespace tolvaris::test
