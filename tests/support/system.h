// What the tests need of the system they run on: the process environment as the floor reads it
// (the C library's on POSIX; the system's own on Windows, through GetEnvironmentVariableW, which
// the C library's copy does not follow), and whether this is wine rather than Windows.
#pragma once

#include <optional>
#include <string>

#ifndef _WIN32
#include <cstdlib>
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
#endif

}  // namespace tolvaris::test
