#include "system/memory.h"

#include <limits>

#include "lib/process.h"
#include "lib/text.h"

namespace tolvaris {

const char* const MEMORY_SCRIPT =
    "$os=Get-CimInstance Win32_OperatingSystem; $m=Get-CimInstance Win32_PerfFormattedData_PerfOS_Memory; "
    "$pf=(Get-CimInstance Win32_PageFileUsage | Measure-Object -Property CurrentUsage -Sum).Sum; "
    "\"$($os.TotalVisibleMemorySize)|$($m.AvailableBytes)|$($os.FreePhysicalMemory)|$pf\"";

namespace {

std::uint64_t mul_sat(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
    return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

}  // namespace

const char* memory_pressure(std::uint64_t pagefile_mb, double free_ratio) {
  if (pagefile_mb > 2048 || free_ratio < 0.08) return "High";
  if (pagefile_mb < 513 && free_ratio >= 0.2) return "Normal";
  return "Elevated";
}

MemoryStatus parse_memory_status(std::string_view output) {
  std::string_view line;
  for (auto l : split_lines(output)) {
    if (l.find('|') != std::string_view::npos) {
      line = l;
      break;
    }
  }
  auto pieces = split(trim(line), '|');
  auto field = [&](size_t i) { return i < pieces.size() ? parse_u64_or0(pieces[i]) : 0; };
  std::uint64_t kib_total = field(0), avail = field(1), kib_free = field(2), pagefile_mb = field(3);

  MemoryStatus m;
  m.total = Bytes{mul_sat(kib_total, 1024)};
  m.free = Bytes{avail != 0 ? avail : mul_sat(kib_free, 1024)};
  m.used = m.total > m.free ? m.total - m.free : Bytes{0};
  m.swap_used = Bytes{mul_sat(pagefile_mb, 1024 * 1024)};
  double ratio = m.total == Bytes{0}
                     ? 1.0
                     : static_cast<double>(m.free.count()) / static_cast<double>(m.total.count());
  m.pressure = memory_pressure(pagefile_mb, ratio);
  m.ok = m.pressure == "Normal";
  return m;
}

MemoryStatus memory_status() { return parse_memory_status(run_powershell(MEMORY_SCRIPT)); }

}  // namespace tolvaris
