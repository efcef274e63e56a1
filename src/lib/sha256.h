// SHA-256, for checking that a script file read by an elevated PowerShell is the one we wrote.
#pragma once

#include <string>
#include <string_view>

namespace tolvaris {

// The digest as 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace tolvaris
