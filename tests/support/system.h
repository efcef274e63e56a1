// What the tests need of the system they run on: the process environment as the floor reads it
// (the C library's on POSIX; the system's own on Windows, through GetEnvironmentVariableW, which
// the C library's copy does not follow), and whether this is wine rather than Windows.
#pragma once

#include <optional>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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
#endif

}  // namespace tolvaris::test
