// A file as the scans answer it: where it is, its name and its length.
#pragma once

#include <string>

#include "base/quantity.h"

namespace tolvaris {

struct FileItem {
  std::string path;
  std::string name;
  Bytes size{};
  static constexpr void fields(auto& r, auto&& f) {
    f("path", r.path);
    f("name", r.name);
    f("size", r.size);
  }
};

}  // namespace tolvaris
