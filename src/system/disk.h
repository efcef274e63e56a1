// Used and free bytes of the system drive.
#pragma once

#include <string_view>

#include "lib/records.h"

namespace tolvaris {

// Prints "used free" of the drive named by SystemDrive.
extern const char* const DISK_SCRIPT;

// The first two words are used and free; missing or malformed words count 0.
DiskUsage parse_disk_usage(std::string_view output);

DiskUsage disk_usage();

}  // namespace tolvaris
