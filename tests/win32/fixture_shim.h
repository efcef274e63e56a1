// Until the fixture's TempDir and EnvGuard are portable (tests/support/fixture.h), the Windows
// tests get the three POSIX calls they make from here, forced in by tests/windows.cmake. Paths
// and values are UTF-8.
#pragma once

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace tolvaris::test::shim {

inline std::wstring wide(const char* s) {
  int n = ::MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring out(n > 0 ? static_cast<std::size_t>(n - 1) : 0, L'\0');
  if (n > 1) ::MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
  return out;
}

}  // namespace tolvaris::test::shim

// The trailing XXXXXX of `tmpl` replaced until the folder could be made.
inline char* mkdtemp(char* tmpl) {
  std::size_t len = std::strlen(tmpl);
  if (len < 6) return nullptr;
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = len - 6; i < len; ++i) tmpl[i] = letters[rd() % 36];
    if (::CreateDirectoryW(tolvaris::test::shim::wide(tmpl).c_str(), nullptr)) return tmpl;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
  }
  return nullptr;
}

inline int setenv(const char* name, const char* value, int) {
  std::wstring n = tolvaris::test::shim::wide(name), v = tolvaris::test::shim::wide(value);
  // The C run time's copy (getenv) and the process's (what children inherit) both change; an
  // empty value stays a variable, as on POSIX.
  if (_wputenv_s(n.c_str(), v.c_str()) != 0) return -1;
  return ::SetEnvironmentVariableW(n.c_str(), v.c_str()) ? 0 : -1;
}

inline int unsetenv(const char* name) {
  std::wstring n = tolvaris::test::shim::wide(name);
  _wputenv_s(n.c_str(), L"");
  return ::SetEnvironmentVariableW(n.c_str(), nullptr) ? 0 : -1;
}
