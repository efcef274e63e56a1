/*
 * Asks PowerShell for the system drive's used and free bytes and derives the total and the used
 * percentage from those two numbers.
 */
#include "system/disk.h"

#include <algorithm>
#include <cmath>

#include "lib/process.h"
#include "lib/text.h"

namespace tolvaris {

const char* const DISK_SCRIPT =
    "$d=Get-PSDrive ($env:SystemDrive.TrimEnd(':')); \"$($d.Used) $($d.Free)\"";

DiskUsage parse_disk_usage(std::string_view output) {
  auto words = split_whitespace(output);
  DiskUsage d;
  d.used = Bytes{words.size() > 0 ? parse_u64_or0(words[0]) : 0};
  d.free = Bytes{words.size() > 1 ? parse_u64_or0(words[1]) : 0};
  d.total = add_capped(d.used, d.free);
  // 90 used and 30 free make a total of 120 and 75 percent; a zero total skips the division and
  // leaves percent 0.
  if (d.total != Bytes{0}) {
    // Halves go away from zero.
    double pct = std::round(static_cast<double>(d.used.count()) /
                            static_cast<double>(d.total.count()) * 100.0);
    d.percent = static_cast<std::uint8_t>(std::clamp(pct, 0.0, 255.0));
  }
  return d;
}

DiskUsage disk_usage() { return parse_disk_usage(run_powershell(DISK_SCRIPT)); }

}  // namespace tolvaris
