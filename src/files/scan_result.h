// The answer of the folder scan, the library scans and the browser traces: the files found,
// grouped by kind, and their totals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/file_item.h"
#include "base/quantity.h"

namespace tolvaris {

struct TypeStat {
  std::string ext;
  Bytes size{};
  std::uint64_t count{};
  static constexpr void fields(auto& r, auto&& f) {
    f("ext", r.ext);
    f("size", r.size);
    f("count", r.count);
  }
};

struct ScanCategory {
  std::string key;
  std::string label;
  Bytes size{};
  std::uint64_t count{};
  std::vector<FileItem> files;
  static constexpr void fields(auto& r, auto&& f) {
    f("key", r.key);
    f("label", r.label);
    f("size", r.size);
    f("count", r.count);
    f("files", r.files);
  }
};

struct ScanResult {
  std::string root;
  Bytes total_size{};
  std::uint64_t file_count{};
  std::uint64_t dir_count{};
  std::vector<TypeStat> by_type;
  std::vector<ScanCategory> categories;
  static constexpr void fields(auto& r, auto&& f) {
    f("root", r.root);
    f("total_size", r.total_size);
    f("file_count", r.file_count);
    f("dir_count", r.dir_count);
    f("by_type", r.by_type);
    f("categories", r.categories);
  }
};

}  // namespace tolvaris
