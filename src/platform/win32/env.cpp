#include "platform/env.h"

#include "platform/env_system.h"
#include "platform/path_rules.h"
#include "platform/paths.h"
#include "platform/win32/wide.h"

namespace tolvaris {

namespace {

// The variable's UTF-16 value as the system holds it; none when unset.
std::optional<std::wstring> raw_env(const char* name) {
  const std::wstring wname = to_wide(name);
  std::wstring v(128, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n =
        ::GetEnvironmentVariableW(wname.c_str(), v.data(), static_cast<DWORD>(v.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    if (n < v.size()) {
      v.resize(n);
      return v;
    }
    v.resize(n);  // too small: n counts the terminating null
  }
}

}  // namespace

std::optional<std::string> env_var(const char* name) {
  auto v = raw_env(name);
  if (!v || !is_valid_wide(*v)) return std::nullopt;
  return from_wide(*v);
}

std::optional<std::string> env_var_shown(const char* name) {
  auto v = raw_env(name);
  if (!v) return std::nullopt;
  return from_wide(*v);
}

namespace env_system {

namespace {

// Win32 takes "." and ".." off by the text before any link is looked at; the full path is what
// the system would open.
std::optional<std::string> full_path(const std::string& path) {
  const std::wstring w = win32_path(path);
  std::wstring out(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        ::GetFullPathNameW(w.c_str(), static_cast<DWORD>(out.size()), out.data(), nullptr);
    if (n == 0) return std::nullopt;
    if (n < out.size()) {
      out.resize(n);
      break;
    }
    out.resize(n);
  }
  if (!is_valid_wide(out)) return std::nullopt;
  return from_wide(out);
}

}  // namespace

std::string resolved(const std::string& path) {
  auto full = full_path(path);
  if (!full) return path;
  // The longest part that exists, resolved, and the names below it as written.
  const std::size_t root = path_rules::root_of(*full).length;
  std::size_t end = full->size();
  for (;;) {
    if (auto c = canonical_path(full->substr(0, end))) {
      return end < full->size() ? join_path(*c, std::string_view(*full).substr(end + 1)) : *c;
    }
    if (end <= root) return *full;
    while (end > root && !path_rules::is_separator((*full)[end - 1])) --end;
    if (end > root) --end;  // the separator, unless it is the root's own
  }
}

std::vector<std::string> temp_candidates() {
  // GetTempPath2W (a process running as SYSTEM gets a folder of its own) where the system has
  // it, else GetTempPathW: the same folder for a user's process.
  using TempPathFn = DWORD(WINAPI*)(DWORD, LPWSTR);
  static const TempPathFn temp_path2 = reinterpret_cast<TempPathFn>(reinterpret_cast<void (*)()>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
  std::wstring out(MAX_PATH + 2, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(out.size());
    const DWORD n = temp_path2 ? temp_path2(size, out.data()) : ::GetTempPathW(size, out.data());
    if (n == 0) return {};
    if (n < out.size()) {
      out.resize(n);
      break;
    }
    out.resize(n + 1);
  }
  if (out.empty() || !is_valid_wide(out)) return {};
  return {from_wide(out)};
}

bool names_program_folders() { return true; }

}  // namespace env_system

}  // namespace tolvaris
