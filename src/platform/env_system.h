// The system's part of platform/env.h; the rules that judge what it answers are neutral
// (platform/env.cpp). Floor-internal.
#pragma once

#include <string>
#include <vector>

namespace tolvaris::env_system {

// `path` with its links and ".." resolved as far as it exists, the rest taken as written.
std::string resolved(const std::string& path);

// The temporary folders the system names for this user, in the order they are tried: TMP, then
// TEMP (the set ones that are text); on Windows the one the system reports, which reads TMP, then
// TEMP, then the profile.
std::vector<std::string> temp_candidates();

// Whether the system names its program folders in the environment (Windows does).
bool names_program_folders();

}  // namespace tolvaris::env_system
