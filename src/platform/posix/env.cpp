#include "platform/env.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "platform/utf8.h"

namespace tolvaris {

namespace {

namespace fs = std::filesystem;

// Links and ".." resolved as far as the path exists, the rest taken as written.
fs::path resolved(const std::string& path) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(path, ec);
  if (ec) r = fs::path(path).lexically_normal();
  return r;
}

bool resolves_to_root(const std::string& path) {
  for (const auto& part : resolved(path).relative_path()) {
    if (!part.empty()) return false;
  }
  return true;
}

// A temporary folder that is the home folder or holds it would offer the whole profile as junk.
bool usable_temp(const std::string& path) {
  if (!usable_base(path)) return false;
  auto home = home_dir();
  return !home || !path_within(resolved(*home).native(), resolved(path).native());
}

std::optional<std::string> without_trailing_slashes(std::string v) {
  while (v.size() > 1 && v.back() == '/') v.pop_back();
  return v;
}

}  // namespace

std::optional<std::string> env_var(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || !is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

bool usable_base(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  if (path.find_first_not_of('/') == std::string::npos) return false;
  return !resolves_to_root(path);
}

std::optional<std::string> env_dir(const char* name) {
  auto v = env_var(name);
  if (!v || !usable_base(*v)) return std::nullopt;
  return without_trailing_slashes(std::move(*v));
}

std::optional<std::string> home_dir() {
  if (auto h = env_dir("USERPROFILE")) return h;
  return env_dir("HOME");
}

std::optional<std::string> temp_env_dir(const char* name) {
  auto v = env_var(name);
  if (!v || !usable_temp(*v)) return std::nullopt;
  return without_trailing_slashes(std::move(*v));
}

std::optional<std::string> temp_dir() {
  if (auto t = temp_env_dir("TMP")) return t;
  if (auto t = temp_env_dir("TEMP")) return t;
  if (auto h = home_dir()) {
    std::string t = *h + "/AppData/Local/Temp";
    if (usable_temp(t)) return t;
  }
  return std::nullopt;
}

}  // namespace tolvaris
