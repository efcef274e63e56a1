#include "cleanup/reclaimable.h"

#include <limits>

#include "cleanup/cleanup_scan.h"
#include "cleanup/recycle_bin.h"
#include "system/disk.h"

namespace tolvaris {

ReclaimableSummary summarize_reclaimable(const CleanupScan& scan, std::uint64_t trash_bytes,
                                         const DiskUsage& disk) {
  ReclaimableSummary s;
  for (const auto& c : scan.categories) {
    if (c.safe) s.junk += c.size;
  }
  s.trash = Bytes{trash_bytes};
  s.snapshots = 0;
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  s.total = s.junk.count() > max - s.trash.count() ? Bytes{max} : s.junk + s.trash;
  s.free = disk.free;
  s.disk_total = disk.total;
  return s;
}

ReclaimableSummary reclaimable_summary() {
  CleanupScan scan = scan_cleanup();
  std::uint64_t trash = recycle_bin_stats().bytes;
  return summarize_reclaimable(scan, trash, disk_usage());
}

}  // namespace tolvaris
