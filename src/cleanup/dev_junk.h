// Development junk: a scan of another platform's tool folders; nothing to find here.
#pragma once

#include <vector>

#include "lib/records.h"

namespace tolvaris {

std::vector<DevJunkItem> scan_dev_junk();

}  // namespace tolvaris
