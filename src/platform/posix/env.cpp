#include "platform/env.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/env_system.h"
#include "platform/utf8.h"

namespace tolvaris {

namespace fs = std::filesystem;

std::optional<std::string> env_var(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || !is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> env_var_shown(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return lossy_utf8(v);
}

namespace env_system {

std::string resolved(const std::string& path) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(path, ec);
  if (ec) r = fs::path(path).lexically_normal();
  return r.native();
}

std::vector<std::string> temp_candidates() {
  std::vector<std::string> out;
  for (const char* name : {"TMP", "TEMP"}) {
    if (auto v = env_var(name)) out.push_back(std::move(*v));
  }
  return out;
}

bool names_program_folders() { return false; }

}  // namespace env_system

}  // namespace tolvaris
