// The Space Map's folder view: the folder's sizes, and for each entry why a move to the Recycle
// Bin would leave it where it is, so the page names the true reason when nothing moved.
#pragma once

#include <string>

#include "cleanup/exclusions.h"
#include "system/folder_sizes.h"
#include "base/result.h"

namespace tolvaris {

// Why move_to_trash leaves the path where it is, in the page's words ("it is a protected
// folder"); "" when it would move it.
std::string trash_refusal(const std::string& path, const Exclusions& exclusions);

// folder_sizes, each entry's `kept` filled in by trash_refusal; every entry is kept when the
// exclusion list cannot be read, as move_to_trash then moves nothing.
Result<FolderView> space_map(const std::string& path);

}  // namespace tolvaris
