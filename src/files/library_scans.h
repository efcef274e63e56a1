// Scans of the cache folders in the Library layout under the home folder: the application
// caches and logs file by file, and the browsers' cache folders by size.
#pragma once

#include "files/scan_result.h"
#include "base/result.h"

namespace tolvaris {

// Every file of Library/Caches and Library/Logs, the 50 largest listed per category; one
// scanned item per file, a cancel ends the running walk. Fails with
// "Couldn't locate your home folder." without a home folder.
Result<ScanResult> scan_system_junk();

// The browsers' non-empty cache folders, one item per folder sized with `dir_size`. Fails with
// "Home folder not found." without a home folder.
Result<ScanResult> scan_privacy();

}  // namespace tolvaris
