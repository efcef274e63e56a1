// Groups of files that hold the same bytes or look alike, as the duplicate and look-alike
// photo searches answer them.
#pragma once

#include <string>
#include <vector>

#include "lib/file_item.h"
#include "base/quantity.h"

namespace tolvaris {

struct DuplicateGroup {
  Bytes size{};
  Bytes wasted{};
  std::vector<FileItem> files;
  static constexpr void fields(auto& r, auto&& f) {
    f("size", r.size);
    f("wasted", r.wasted);
    f("files", r.files);
  }
};

struct GroupScan {
  std::string root;
  std::vector<DuplicateGroup> groups;
  static constexpr void fields(auto& r, auto&& f) {
    f("root", r.root);
    f("groups", r.groups);
  }
};

}  // namespace tolvaris
