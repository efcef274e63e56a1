// The junk scan behind the Cleanup view, the dashboard and the tray readout.
#pragma once

#include <vector>

#include "cleanup/junk_catalogue.h"
#include "base/quantity.h"

namespace tolvaris {

struct CleanupScan {
  Bytes total{};
  std::vector<JunkCategory> categories;
  static constexpr void fields(auto& r, auto&& f) {
    f("total", r.total);
    f("categories", r.categories);
  }
};

// Drops every item that names the same path as an item kept before it or lies inside one
// (earlier categories and earlier items alike), recomputes sizes and counts, leaves out the
// categories that end at 0 bytes and totals the rest.
CleanupScan dedupe_categories(std::vector<JunkCategory> categories);

// The catalogue, measured and de-duplicated.
CleanupScan scan_cleanup();

}  // namespace tolvaris
