// Moving one item to the Recycle Bin. Here the freedesktop trash through GIO stands in; like
// the Windows facility it reports no new location.
#pragma once

#include <string>

#include "base/result.h"

namespace tolvaris {

// The item's location in the Recycle Bin ("" when the facility does not say), or the
// facility's description of the failure.
Result<std::string> move_path_to_trash(const std::string& path);

}  // namespace tolvaris
