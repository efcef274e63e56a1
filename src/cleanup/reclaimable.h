// The dashboard's reclaimable-space banner: safe junk plus the Recycle Bin, with the system
// drive's figures.
#pragma once

#include <cstdint>

#include "cleanup/cleanup_scan.h"
#include "system/disk.h"
#include "base/quantity.h"

namespace tolvaris {

struct ReclaimableSummary {
  Bytes junk{};
  Bytes trash{};
  std::uint64_t snapshots{};  // a number of snapshots, not bytes
  Bytes total{};
  Bytes free{};
  Bytes disk_total{};
  static constexpr void fields(auto& r, auto&& f) {
    f("junk", r.junk);
    f("trash", r.trash);
    f("snapshots", r.snapshots);
    f("total", r.total);
    f("free", r.free);
    f("disk_total", r.disk_total);
  }
};

// junk = the safe categories' sizes, total = junk + trash held at the largest value.
ReclaimableSummary summarize_reclaimable(const CleanupScan& scan, Bytes trash,
                                         const DiskUsage& disk);

ReclaimableSummary reclaimable_summary();

}  // namespace tolvaris
