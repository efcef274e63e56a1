#include "support/system.h"

#include <windows.h>
#include <aclapi.h>

namespace tolvaris::test {

namespace {

std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& s) {
  if (s.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0,
                                      nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

}  // namespace

std::optional<std::string> get_env(const std::string& name) {
  const std::wstring w = wide(name);
  std::wstring v(128, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(w.c_str(), v.data(), static_cast<DWORD>(v.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < v.size()) {
      v.resize(n);
      return narrow(v);
    }
    v.resize(n);
  }
}

void set_env(const std::string& name, const std::optional<std::string>& value) {
  ::SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
}

void set_env_units(const std::string& name, const std::u16string& value) {
  const std::wstring w(value.begin(), value.end());
  ::SetEnvironmentVariableW(wide(name).c_str(), w.c_str());
}

bool running_under_wine() {
  static const bool wine = [] {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

std::string system_message(int code) {
  wchar_t* buf = nullptr;
  const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                       FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                   nullptr, static_cast<DWORD>(code), 0,
                                   reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring w(buf ? buf : L"", n);
  if (buf) ::LocalFree(buf);
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ')) w.pop_back();
  if (!w.empty() && w.back() == L'.') w.pop_back();
  return narrow(w);
}

std::string file_not_found_text() { return system_message(ERROR_FILE_NOT_FOUND); }

bool set_written_ago(const std::string& path, int seconds) {
  HANDLE h =
      ::CreateFileW(wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
  t.QuadPart -= static_cast<ULONGLONG>(seconds) * 10000000ULL;  // 100-nanosecond steps
  const FILETIME then{t.LowPart, t.HighPart};
  const bool ok = ::SetFileTime(h, nullptr, nullptr, &then) != 0;
  ::CloseHandle(h);
  return ok;
}

bool set_listing_denied(const std::string& folder, bool denied) {
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  if (!::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) {
    return false;
  }
  EXPLICIT_ACCESSW entries[2] = {};
  ULONG n = 0;
  auto add = [&](DWORD access, ACCESS_MODE mode) {
    EXPLICIT_ACCESSW& e = entries[n++];
    e.grfAccessPermissions = access;
    e.grfAccessMode = mode;
    e.grfInheritance = mode == DENY_ACCESS ? NO_INHERITANCE : SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    e.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    e.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    e.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
  };
  if (denied) add(FILE_LIST_DIRECTORY, DENY_ACCESS);
  add(GENERIC_ALL, GRANT_ACCESS);
  PACL acl = nullptr;
  DWORD rc = ::SetEntriesInAclW(n, entries, nullptr, &acl);
  if (rc == ERROR_SUCCESS) {
    std::wstring path = wide(folder);
    rc = ::SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                 nullptr, nullptr, acl, nullptr);
    ::LocalFree(acl);
  }
  ::FreeSid(everyone);
  return rc == ERROR_SUCCESS;
}

}  // namespace tolvaris::test
