/*
 * Gathers what list_folder reports into strings the caller owns, in the order the callback runs.
 */
#include "security/dir_entries.h"

#include "lib/walker.h"

namespace tolvaris {

std::vector<DirEntry> dir_entries(const std::string& folder) {
  std::vector<DirEntry> out;
  list_folder(folder, [&](const WalkEntry& e) {
    out.push_back(DirEntry{std::string(e.path), std::string(e.name)});
  });
  return out;
}

}  // namespace tolvaris
