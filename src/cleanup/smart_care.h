// The dashboard's one-click run: deletes the safe junk and moves the given duplicate copies
// from the personal folders to the Recycle Bin.
#pragma once

#include <string>
#include <vector>

#include "lib/records.h"
#include "base/result.h"

namespace tolvaris {

// The home sub-folders under which duplicates may be moved.
inline constexpr const char* PERSONAL_DIRS[] = {"Desktop", "Documents", "Downloads",
                                                "Movies",  "Music",     "Pictures"};

// Each path is deleted or moved only when delete_paths or move_to_trash would accept it;
// a refused path counts as failed. Stops at the cancel flag with the counts so far.
Result<SmartCareReport> run_smart_care(const std::vector<std::string>& duplicate_paths);

}  // namespace tolvaris
