// The user's temporary folder for the Windows tests, until the floor's Win32 side of the
// environment (src/platform/win32/env.cpp) is there: tests/windows.cmake builds this file only
// while that one is missing. TMP, else TEMP, when set to an absolute folder below a root.
#include <windows.h>

#include <optional>
#include <string>

#include "platform/env.h"
#include "platform/win32/wide.h"

namespace tolvaris {

namespace {

std::optional<std::string> absolute_folder(const wchar_t* name) {
  wchar_t buf[32768];
  DWORD n = ::GetEnvironmentVariableW(name, buf, 32768);
  if (n == 0 || n >= 32768) return std::nullopt;
  std::wstring v(buf, n);
  while (v.size() > 3 && (v.back() == L'\\' || v.back() == L'/')) v.pop_back();
  const bool drive = v.size() > 3 && v[1] == L':' && (v[2] == L'\\' || v[2] == L'/');
  if (!drive || !is_valid_wide(v)) return std::nullopt;
  return from_wide(v);
}

}  // namespace

std::optional<std::string> temp_dir() {
  if (auto t = absolute_folder(L"TMP")) return t;
  return absolute_folder(L"TEMP");
}

}  // namespace tolvaris
