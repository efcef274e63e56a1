// The fixed catalogue of fifteen junk categories and its measuring: each category is a list of
// folders whose children are its items, sized in parallel per folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/json.h"
#include "base/quantity.h"

namespace tolvaris {

struct JunkCategory {
  std::string key;
  std::string label;
  std::string description;
  Bytes size{};
  std::uint64_t count{};
  bool safe{false};
  std::vector<std::string> paths;
  // In memory only: one byte count per item of `paths`, never written to JSON.
  std::vector<Bytes> item_sizes;
  static constexpr void fields(auto& r, auto&& f) {
    f("key", r.key);
    f("label", r.label);
    f("description", r.description);
    f("size", r.size);
    f("count", r.count);
    f("safe", r.safe);
    f("paths", r.paths);
    f(memory_only, r.item_sizes);
  }
};

// Sizing threads for a folder of `children` children on a machine of `processors` (0: unknown):
// min(children, processors clamped to 2..8, 4 when unknown); 0 below two children.
unsigned sizing_workers(std::size_t children, unsigned processors);

// Measures one category: the children of its folders (links left out), 0-byte children
// dropped, in folder order and listing order. A child that is, holds or lies inside one of the
// `kept_out` folders (compared in their canonical forms) is no item.
JunkCategory measure_junk_category(const std::string& key, const std::string& label,
                                   const std::string& description, bool safe,
                                   const std::vector<std::string>& folders,
                                   const std::vector<std::string>& kept_out = {});

// All fifteen categories in catalogue order, empty ones included. Folders built on a missing
// or unusable LOCALAPPDATA, APPDATA, USERPROFILE or TEMP are left out, and so are the mail
// program's attachment caches (the Mail view moves those to the Recycle Bin instead).
std::vector<JunkCategory> windows_junk_catalogue();

}  // namespace tolvaris
