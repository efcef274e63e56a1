// The Storage view: the system drive's used space split into well-known folders, the Recycle
// Bin and the rest, the folders sized in parallel under a deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "system/disk.h"
#include "base/quantity.h"

namespace tolvaris {

struct StorageCategory {
  std::string key;
  std::string label;
  Bytes size{};
  std::string action;
  std::string hint;
  static constexpr void fields(auto& r, auto&& f) {
    f("key", r.key);
    f("label", r.label);
    f("size", r.size);
    f("action", r.action);
    f("hint", r.hint);
  }
};

struct StorageBreakdown {
  Bytes total{};
  Bytes free{};
  Bytes used{};
  std::vector<StorageCategory> categories;
  static constexpr void fields(auto& r, auto&& f) {
    f("total", r.total);
    f("free", r.free);
    f("used", r.used);
    f("categories", r.categories);
  }
};

inline constexpr int STORAGE_SCAN_DEADLINE_SECS = 50;

struct StorageLocation {
  const char* key;
  std::string folder;  // empty when its base folder is unknown: the row stays, unsized
  const char* label;
  const char* action;
  const char* hint;
};

// The eight sized rows, with the home and LOCALAPPDATA folders of this moment.
std::vector<StorageLocation> storage_locations();

// Test seam; an empty member does the real step.
struct StorageBreakdownHooks {
  // Counted from the start of the workers; a row not reported by then counts 0.
  std::chrono::milliseconds deadline = std::chrono::seconds(STORAGE_SCAN_DEADLINE_SECS);
  // Sizes one folder; empty: dir_size_quiet (no progress, no cancel).
  std::function<Bytes(const std::string& folder)> sizer;
  // The Recycle Bin's bytes; empty: recycle_bin_stats.
  std::function<Bytes()> recycle_bin_bytes;
  // The system drive; empty: disk_usage.
  std::function<DiskUsage()> disk;
};

// Rows in table order with their sizes.
std::vector<StorageCategory> build_storage_categories(const std::vector<StorageLocation>& rows,
                                                      const std::vector<Bytes>& sizes);

// The table rows, a "trash" row when the bin holds bytes and the "system" rest, largest first.
StorageBreakdown storage_breakdown_from(const DiskUsage& disk, std::vector<StorageCategory> rows,
                                        Bytes recycle_bin_bytes);

StorageBreakdown storage_breakdown();
StorageBreakdown storage_breakdown_with(const StorageBreakdownHooks& hooks);

}  // namespace tolvaris
