// Physical memory, page-file use and the pressure verdict, as PowerShell reports them.
#pragma once

#include <string_view>

#include "lib/records.h"

namespace tolvaris {

// Prints "visible KiB|available bytes|free KiB|page-file MB".
extern const char* const MEMORY_SCRIPT;

// "High", "Normal" or "Elevated" from the page-file use (MB) and free/total.
const char* memory_pressure(std::uint64_t pagefile_mb, double free_ratio);

// Reads the first line holding "|"; fields that do not parse count 0.
MemoryStatus parse_memory_status(std::string_view output);

MemoryStatus memory_status();

}  // namespace tolvaris
