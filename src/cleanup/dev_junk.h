// Development junk: a scan of another platform's tool folders; nothing to find here.
#pragma once

#include <string>
#include <vector>

#include "base/quantity.h"

namespace tolvaris {

struct DevJunkItem {
  std::string path;
  std::string kind;
  Bytes size{};
  static constexpr void fields(auto& r, auto&& f) {
    f("path", r.path);
    f("kind", r.kind);
    f("size", r.size);
  }
};

std::vector<DevJunkItem> scan_dev_junk();

}  // namespace tolvaris
