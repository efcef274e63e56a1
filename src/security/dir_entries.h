// The direct entries of one folder, for the audits that match names without descending.
#pragma once

#include <string>
#include <vector>

namespace tolvaris {

struct DirEntry {
  std::string path;  // full path, as bytes
  std::string name;  // last component, as bytes
};

// Entries in listing order; a folder that is missing or cannot be listed gives none. A root
// that is a link to a folder is listed.
std::vector<DirEntry> dir_entries(const std::string& folder);

}  // namespace tolvaris
