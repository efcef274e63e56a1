// The one directory walker behind every scan: depth first, entries in the order the file system
// lists them, the root first, links reported but never entered (except a root that is one).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace tolvaris {

enum class EntryType : std::uint8_t { File, Dir, Link, Other };

struct WalkEntry {
  std::string_view path;  // full path; valid only during the callback
  std::string_view name;  // last component
  EntryType type;
  int depth;              // 0 for the root
  bool has_stat;          // false when the entry's metadata could not be read
  struct stat st;         // the entry's own metadata (links not followed)
};

enum class WalkAction : std::uint8_t {
  Continue,  // go on (and descend into a folder)
  Skip,      // do not descend into this folder
  Stop,      // end the whole walk
};

struct WalkOptions {
  // A root that is a link to a folder is entered (unless the visitor stops at it); below the
  // root links are never entered.
  bool follow_root_link = true;
  // Folders below this depth are not entered; -1 means no limit.
  int max_depth = -1;
};

using WalkVisitor = std::function<WalkAction(const WalkEntry&)>;

// Walks `root`; unreadable folders and vanished entries are passed over silently. At most ten
// directory handles are open at once however deep the tree is. Returns false when stopped.
bool walk(const std::string& root, const WalkVisitor& visit, const WalkOptions& options = {});

// The last component of a path ("" for "/").
std::string_view file_name(std::string_view path);
// `base` + "/" + `name`, without doubling a trailing "/".
std::string join_path(std::string_view base, std::string_view name);

}  // namespace tolvaris
