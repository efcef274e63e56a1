#include "support/system.h"

#include <windows.h>
#include <aclapi.h>

#include <filesystem>
#include <stdexcept>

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

std::wstring long_path(const std::string& path) {
  std::wstring w = L"\\\\?\\" + wide(path);
  for (auto& c : w) {
    if (c == L'/') c = L'\\';
  }
  return w;
}

[[noreturn]] void fail(const char* step, const std::string& path) {
  throw std::runtime_error(std::string(step) + " failed for " + path + ": error " +
                           std::to_string(::GetLastError()));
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

void set_modified(const std::string& path, FileTime t) {
  HANDLE h =
      ::CreateFileW(long_path(path).c_str(), FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) fail("CreateFileW", path);
  // FILETIME counts 100-nanosecond steps since 1601.
  const std::uint64_t ticks =
      static_cast<std::uint64_t>(t.sec * 10000000 + t.nsec / 100) + 116444736000000000ull;
  FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  const bool set = ::SetFileTime(h, nullptr, nullptr, &ft);
  ::CloseHandle(h);
  if (!set) fail("SetFileTime", path);
}

std::optional<std::string> no_symlinks() {
  if (running_under_wine()) {
    return "wine's symbolic-link creation is a stub that reports success and makes nothing";
  }
  return std::nullopt;
}

void make_symlink(const std::string& target, const std::string& link) {
  const DWORD attributes = ::GetFileAttributesW(long_path(target).c_str());
  const bool folder =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  // Without developer mode an account needs the privilege to make one; the test then fails
  // with the system's error rather than passing on a fixture that lacks its links.
  if (!::CreateSymbolicLinkW(wide(link).c_str(), wide(target).c_str(),
                             (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                                 SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    fail("CreateSymbolicLinkW", link);
  }
}

// The long-path form lifts the path limit for each call, so the chain is made from its top.
void make_folder_chain(const std::string& base, const std::string& name, int levels,
                       std::uint64_t leaf_size) {
  std::string at = base;
  for (int i = 0; i < levels; ++i) {
    at += "\\" + name;
    if (!::CreateDirectoryW(long_path(at).c_str(), nullptr)) fail("CreateDirectoryW", at);
  }
  at += "\\leaf.bin";
  HANDLE h = ::CreateFileW(long_path(at).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) fail("CreateFileW", at);
  LARGE_INTEGER size;
  size.QuadPart = static_cast<LONGLONG>(leaf_size);
  const bool sized = ::SetFilePointerEx(h, size, nullptr, FILE_BEGIN) && ::SetEndOfFile(h);
  ::CloseHandle(h);
  if (!sized) fail("SetEndOfFile", at);
}

void remove_folder_chain(const std::string& base, const std::string& name, int levels) {
  std::string at = base;
  for (int i = 0; i < levels; ++i) at += "\\" + name;
  ::DeleteFileW(long_path(at + "\\leaf.bin").c_str());
  for (int i = 0; i < levels; ++i) {
    ::RemoveDirectoryW(long_path(at).c_str());
    at.resize(at.size() - name.size() - 1);
  }
}

}  // namespace tolvaris::test
