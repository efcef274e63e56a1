#include "cleanup/reclaimable.h"

#include "cleanup/cleanup_scan.h"
#include "cleanup/recycle_bin.h"
#include "system/disk.h"

namespace tolvaris {

ReclaimableSummary summarize_reclaimable(const CleanupScan& scan, Bytes trash,
                                         const DiskUsage& disk) {
  ReclaimableSummary s;
  for (const auto& c : scan.categories) {
    if (c.safe) s.junk += c.size;
  }
  s.trash = trash;
  s.snapshots = 0;
  s.total = add_capped(s.junk, s.trash);
  s.free = disk.free;
  s.disk_total = disk.total;
  return s;
}

ReclaimableSummary reclaimable_summary() {
  CleanupScan scan = scan_cleanup();
  return summarize_reclaimable(scan, recycle_bin_stats().bytes, disk_usage());
}

}  // namespace tolvaris
