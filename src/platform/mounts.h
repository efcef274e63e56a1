// Mount points as the kernel reports them. A bind mount on the same file system keeps the
// device number of the folder around it, so the mount id (statx) is what tells one apart.
// On Windows a volume's root, a volume mount point and a junction count as mounts (the volume
// and the reparse tag tell them). Where the system cannot say, every answer errs on the side of
// "a mount is there".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tolvaris {

// True when the entry `path` names (links not followed) is the root of a mount, a bind
// mount of a single file included, or when that cannot be told.
bool is_mount_root(const std::string& path);

// True when `inner`, an entry at or below the folder `outer` (both with links resolved), lies
// on the mount that holds `outer`, so reaching it from there crosses no mount point.
bool on_mount_of(const std::string& inner, const std::string& outer);

// True when a mount point lies strictly below the folder `folder` (links resolved), or when
// the system's list of mounts cannot be read.
bool holds_mount_point(const std::string& folder);

}  // namespace tolvaris
