#include "platform/env.h"

#include <algorithm>

#include "platform/env_system.h"
#include "platform/path_rules.h"
#include "platform/paths.h"

namespace tolvaris {

namespace {

bool resolves_to_root(const std::string& path) {
  const std::string r = env_system::resolved(path);
  return path_components(r).size() <= (path_rules::root_of(r).name.empty() ? 0u : 1u);
}

// A temporary folder that is the home folder or holds it would offer the whole profile as junk.
bool usable_temp(const std::string& path) {
  if (!usable_base(path)) return false;
  auto home = home_dir();
  return !home || !path_within(env_system::resolved(*home), env_system::resolved(path));
}

std::string without_trailing_separators(std::string v) {
  const std::size_t keep = std::max<std::size_t>(path_rules::root_of(v).length, 1);
  while (v.size() > keep && path_rules::is_separator(v.back())) v.pop_back();
  return v;
}

}  // namespace

bool usable_base(const std::string& path) {
  const auto root = path_rules::root_of(path);
  if (!root.absolute) return false;
  const bool only_root = std::all_of(path.begin() + static_cast<std::ptrdiff_t>(root.length),
                                     path.end(), path_rules::is_separator);
  if (only_root) return false;
  return !resolves_to_root(path);
}

std::optional<std::string> env_dir(const char* name) {
  auto v = env_var(name);
  if (!v || !usable_base(*v)) return std::nullopt;
  return without_trailing_separators(std::move(*v));
}

std::optional<std::string> home_dir() {
  if (auto h = env_dir("USERPROFILE")) return h;
  return env_dir("HOME");
}

std::optional<std::string> temp_env_dir(const char* name) {
  auto v = env_var(name);
  if (!v || !usable_temp(*v)) return std::nullopt;
  return without_trailing_separators(std::move(*v));
}

std::optional<std::string> temp_dir() {
  for (auto& t : env_system::temp_candidates()) {
    if (usable_temp(t)) return without_trailing_separators(std::move(t));
  }
  if (auto h = home_dir()) {
    std::string t = join_path(join_path(join_path(*h, "AppData"), "Local"), "Temp");
    if (usable_temp(t)) return t;
  }
  return std::nullopt;
}

ProgramFolders program_folders() {
  ProgramFolders f{"C:\\Program Files", "C:\\Program Files (x86)"};
  if (!env_system::names_program_folders()) return f;
  if (auto v = env_dir("ProgramFiles")) f.native = std::move(*v);
  if (auto v = env_dir("ProgramFiles(x86)")) f.x86 = std::move(*v);
  return f;
}

}  // namespace tolvaris
