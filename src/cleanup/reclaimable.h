// The dashboard's reclaimable-space banner: safe junk plus the Recycle Bin, with the system
// drive's figures.
#pragma once

#include <cstdint>

#include "lib/records.h"

namespace tolvaris {

// junk = the safe categories' sizes, total = junk + trash held at the largest value.
ReclaimableSummary summarize_reclaimable(const CleanupScan& scan, Bytes trash,
                                         const DiskUsage& disk);

ReclaimableSummary reclaimable_summary();

}  // namespace tolvaris
