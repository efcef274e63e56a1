#include "platform/env.h"

#include <cstdlib>

#include "lib/text.h"

namespace tolvaris {

std::optional<std::string> env_var(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || !is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

bool usable_base(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  return path.find_first_not_of('/') != std::string::npos;
}

std::optional<std::string> env_dir(const char* name) {
  auto v = env_var(name);
  if (!v || !usable_base(*v)) return std::nullopt;
  while (v->size() > 1 && v->back() == '/') v->pop_back();
  return v;
}

std::optional<std::string> home_dir() {
  if (auto h = env_dir("USERPROFILE")) return h;
  return env_dir("HOME");
}

std::optional<std::string> temp_dir() {
  if (auto t = env_dir("TMP")) return t;
  if (auto t = env_dir("TEMP")) return t;
  if (auto h = home_dir()) return *h + "/AppData/Local/Temp";
  return std::nullopt;
}

}  // namespace tolvaris
