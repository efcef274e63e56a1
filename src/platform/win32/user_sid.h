// Who this process runs as, for the Win32 side's per-user names and for objects only this user
// may open: the token user's SID, the SID of another process's user, and a security descriptor
// granting this user alone.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace tolvaris {

// One SID, copied out of the token it was read from.
class UserSid {
 public:
  // The user this process runs as; none, and `why`, when the token cannot be read.
  static std::optional<UserSid> current(SysError* why = nullptr);
  // The user the process `pid` runs as; none when it cannot be opened or its token read.
  static std::optional<UserSid> of_process(DWORD pid);

  PSID get() const { return const_cast<BYTE*>(bytes_.data()); }
  // "S-1-5-21-…".
  std::wstring text() const;
  bool operator==(const UserSid& o) const;

 private:
  static std::optional<UserSid> of_token(HANDLE token, SysError* why);
  std::vector<BYTE> bytes_;
};

// A security descriptor whose DACL grants `user` everything and nobody else anything, cut off
// from inheritance; owned, freed when destroyed.
class UserOnlySecurity {
 public:
  static std::optional<UserOnlySecurity> make(const UserSid& user, SysError* why = nullptr);
  UserOnlySecurity(UserOnlySecurity&& o) noexcept;
  UserOnlySecurity& operator=(UserOnlySecurity&& o) noexcept;
  UserOnlySecurity(const UserOnlySecurity&) = delete;
  UserOnlySecurity& operator=(const UserOnlySecurity&) = delete;
  ~UserOnlySecurity();

  // For the Create… calls; valid while this lives.
  SECURITY_ATTRIBUTES* attributes() { return &sa_; }

 private:
  UserOnlySecurity() = default;
  PSECURITY_DESCRIPTOR sd_ = nullptr;
  SECURITY_ATTRIBUTES sa_{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

}  // namespace tolvaris
