// The home folder and its usual sub-folders, offered as quick-scan presets.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace tolvaris {

struct CommonDir {
  std::string name;
  std::string path;
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("path", r.path);
  }
};

// "Home", "Downloads", "Desktop", "Documents", "Pictures", "Movies", "Music": those that are
// folders (links followed). Empty without a home folder.
std::vector<CommonDir> common_dirs();

// The named sub-folders of `home` that exist, in the given order, and their names joined by
// " · " as the label a personal scan reports.
struct HomeRoots {
  std::vector<std::string> paths;
  std::string label;
};
HomeRoots existing_home_dirs(const std::string& home, std::span<const char* const> names);

}  // namespace tolvaris
