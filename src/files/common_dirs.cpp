#include "files/common_dirs.h"

#include <utility>

#include "lib/text.h"
#include "lib/walker.h"
#include "platform/env.h"
#include "platform/paths.h"

namespace tolvaris {

std::vector<CommonDir> common_dirs() {
  std::vector<CommonDir> out;
  auto home = home_dir();
  if (!home) return out;
  const std::pair<const char*, const char*> rows[] = {
      {"Home", nullptr},          {"Downloads", "Downloads"}, {"Desktop", "Desktop"},
      {"Documents", "Documents"}, {"Pictures", "Pictures"},   {"Movies", "Movies"},
      {"Music", "Music"}};
  for (const auto& [name, sub] : rows) {
    std::string path = sub ? join_path(*home, sub) : *home;
    if (is_dir_followed(path)) {
      out.push_back(CommonDir{name, lossy_utf8(path)});
    }
  }
  return out;
}

HomeRoots existing_home_dirs(const std::string& home, std::span<const char* const> names) {
  HomeRoots roots;
  for (const char* name : names) {
    std::string path = join_path(home, name);
    if (!exists_followed(path)) continue;
    if (!roots.paths.empty()) roots.label += " \u00B7 ";
    roots.label += name;
    roots.paths.push_back(std::move(path));
  }
  return roots;
}

}  // namespace tolvaris
