// What the page learns of the program itself.
#pragma once

#include "lib/records.h"

namespace tolvaris {

// Version "1.0.0", os "windows": the page words itself for the Windows edition.
AppInfo app_info();

}  // namespace tolvaris
