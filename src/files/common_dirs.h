// The home folder and its usual sub-folders, offered as quick-scan presets.
#pragma once

#include <vector>

#include "lib/records.h"

namespace tolvaris {

// "Home", "Downloads", "Desktop", "Documents", "Pictures", "Movies", "Music": those that are
// folders (links followed). Empty without a home folder.
std::vector<CommonDir> common_dirs();

}  // namespace tolvaris
