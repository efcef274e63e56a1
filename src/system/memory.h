// Physical memory, page-file use and the pressure verdict, as PowerShell reports them.
#pragma once

#include <string>
#include <string_view>

#include "base/quantity.h"

namespace tolvaris {

struct MemoryStatus {
  Bytes total{};
  Bytes used{};
  Bytes free{};
  Bytes swap_used{};
  std::string pressure;
  bool ok{false};
  static constexpr void fields(auto& r, auto&& f) {
    f("total", r.total);
    f("used", r.used);
    f("free", r.free);
    f("swap_used", r.swap_used);
    f("pressure", r.pressure);
    f("ok", r.ok);
  }
};

// Prints "visible KiB|available bytes|free KiB|page-file MB".
extern const char* const MEMORY_SCRIPT;

// "High", "Normal" or "Elevated" from the page-file use (MB) and free/total.
const char* memory_pressure(std::uint64_t pagefile_mb, double free_ratio);

// Reads the first line holding "|"; fields that do not parse count 0.
MemoryStatus parse_memory_status(std::string_view output);

MemoryStatus memory_status();

}  // namespace tolvaris
