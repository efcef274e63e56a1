#include "security/dir_entries.h"

#include <sys/stat.h>

#include "lib/walker.h"

namespace tolvaris {

std::vector<DirEntry> dir_entries(const std::string& folder) {
  std::vector<DirEntry> out;
  if (!is_directory_followed(folder)) return out;
  WalkOptions one_level;
  one_level.max_depth = 1;
  walk(
      folder,
      [&](const WalkEntry& e) {
        if (e.depth == 0) return WalkAction::Continue;
        out.push_back(DirEntry{std::string(e.path), std::string(e.name)});
        return WalkAction::Skip;
      },
      one_level);
  return out;
}

bool is_directory_followed(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace tolvaris
