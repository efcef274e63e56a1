#include "platform/win32/user_sid.h"

#include <sddl.h>

#include <utility>

#include "platform/win32/wide.h"

namespace tolvaris {

std::optional<UserSid> UserSid::of_token(HANDLE token, SysError* why) {
  DWORD need = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &need);
  std::vector<BYTE> buf(need ? need : sizeof(TOKEN_USER));
  if (!::GetTokenInformation(token, TokenUser, buf.data(), static_cast<DWORD>(buf.size()), &need)) {
    if (why) *why = last_error();
    return std::nullopt;
  }
  PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
  UserSid out;
  out.bytes_.resize(::GetLengthSid(sid));
  if (!::CopySid(static_cast<DWORD>(out.bytes_.size()), out.bytes_.data(), sid)) {
    if (why) *why = last_error();
    return std::nullopt;
  }
  return out;
}

std::optional<UserSid> UserSid::current(SysError* why) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    if (why) *why = last_error();
    return std::nullopt;
  }
  auto sid = of_token(token, why);
  ::CloseHandle(token);
  return sid;
}

std::optional<UserSid> UserSid::of_process(DWORD pid) {
  // The limited right is granted across integrity levels, so an elevated start of the same user
  // is still told apart from another user's.
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return std::nullopt;
  HANDLE token = nullptr;
  std::optional<UserSid> sid;
  if (::OpenProcessToken(process, TOKEN_QUERY, &token)) {
    sid = of_token(token, nullptr);
    ::CloseHandle(token);
  }
  ::CloseHandle(process);
  return sid;
}

std::wstring UserSid::text() const {
  wchar_t* s = nullptr;
  if (!::ConvertSidToStringSidW(get(), &s)) return {};
  std::wstring out(s);
  ::LocalFree(s);
  return out;
}

bool UserSid::operator==(const UserSid& o) const { return ::EqualSid(get(), o.get()) != FALSE; }

std::optional<UserOnlySecurity> UserOnlySecurity::make(const UserSid& user, SysError* why) {
  // P: protected, nothing inherited; one ACE: generic all to the user.
  const std::wstring sddl = L"D:P(A;;GA;;;" + user.text() + L")";
  UserOnlySecurity out;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &out.sd_, nullptr)) {
    if (why) *why = last_error();
    return std::nullopt;
  }
  out.sa_.lpSecurityDescriptor = out.sd_;
  return out;
}

UserOnlySecurity::UserOnlySecurity(UserOnlySecurity&& o) noexcept
    : sd_(std::exchange(o.sd_, nullptr)), sa_(o.sa_) {
  sa_.lpSecurityDescriptor = sd_;
  o.sa_.lpSecurityDescriptor = nullptr;
}

UserOnlySecurity& UserOnlySecurity::operator=(UserOnlySecurity&& o) noexcept {
  std::swap(sd_, o.sd_);
  sa_.lpSecurityDescriptor = sd_;
  o.sa_.lpSecurityDescriptor = o.sd_;
  return *this;
}

UserOnlySecurity::~UserOnlySecurity() {
  if (sd_) ::LocalFree(sd_);
}

}  // namespace tolvaris
