// Files applications leave behind: one application's own items, and support files whose
// application is gone. Both look in another platform's per-user layout (Library folders and
// application bundles), so on Windows they normally find at most the install folder itself.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "lib/file_item.h"

namespace tolvaris {

inline constexpr std::size_t ORPHAN_WALK_LIMIT = 4000;  // walk entries per sized candidate
inline constexpr std::size_t ORPHAN_LIMIT = 60;         // items answered

// Support folders under the home folder searched for orphans and for one app's leftovers.
extern const std::vector<std::string> ORPHAN_DIRS;
extern const std::vector<std::string> LEFTOVER_DIRS;

// The CFBundleIdentifier of an application bundle's Contents/Info.plist; "" when unreadable.
std::string read_bundle_id(const std::string& bundle);

// Support entries no installed application claims, largest first, at most ORPHAN_LIMIT; adds
// one to SCAN_DONE per entry looked at.
std::vector<FileItem> find_orphans();

// The application's own folder (when it exists), then the support entries whose names hold
// its bundle id or its name, in the order found.
std::vector<FileItem> app_leftovers(const std::string& app_path, const std::string& bundle_id,
                                    const std::string& name);

}  // namespace tolvaris
