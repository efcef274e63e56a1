// Used and free bytes of the system drive.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/quantity.h"

namespace tolvaris {

struct DiskUsage {
  Bytes total{};
  Bytes free{};
  Bytes used{};
  std::uint8_t percent{};
  static constexpr void fields(auto& r, auto&& f) {
    f("total", r.total);
    f("free", r.free);
    f("used", r.used);
    f("percent", r.percent);
  }
};

// Prints "used free" of the drive named by SystemDrive.
extern const char* const DISK_SCRIPT;

// The first two words are used and free; missing or malformed words count 0.
DiskUsage parse_disk_usage(std::string_view output);

DiskUsage disk_usage();

}  // namespace tolvaris
