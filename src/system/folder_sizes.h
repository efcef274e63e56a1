// The space map: one folder's direct children with their sizes, sub-folders sized in parallel.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/quantity.h"
#include "base/result.h"

namespace tolvaris {

struct FolderEntry {
  std::string name;
  std::string path;
  Bytes size{};
  bool is_dir{false};
  std::string kept;  // why a move to the Recycle Bin leaves it where it is; "" when it would not
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("path", r.path);
    f("size", r.size);
    f("is_dir", r.is_dir);
    f("kept", r.kept);
  }
};

struct FolderView {
  std::string current;
  std::optional<std::string> parent;
  Bytes total{};
  std::vector<FolderEntry> entries;
  static constexpr void fields(auto& r, auto&& f) {
    f("current", r.current);
    f("parent", r.parent);
    f("total", r.total);
    f("entries", r.entries);
  }
};

inline constexpr int FOLDER_SCAN_DEADLINE_SECS = 40;
inline constexpr size_t FOLDER_ENTRY_LIMIT = 60;

using FolderSizer = std::function<Bytes(const std::string& path)>;

// Test seam; an empty member does the real step.
struct FolderSizeHooks {
  // Counted from the start of the workers; a sub-folder not reported by then keeps size 0.
  std::chrono::milliseconds deadline = std::chrono::seconds(FOLDER_SCAN_DEADLINE_SECS);
  // Sizes one sub-folder; empty: dir_size (counts progress, stops on cancel).
  FolderSizer sizer;
  // Worker threads; 0 means the processor count held within 2..8.
  unsigned workers = 0;
};

// The processor count held within 2..8, 4 when it cannot be read.
unsigned sizing_worker_count();

// `path` "" means the home folder. Fails with "Home folder not found." or "Path not found: ".
Result<FolderView> folder_sizes(const std::string& path);
Result<FolderView> folder_sizes_with(const std::string& path, const FolderSizeHooks& hooks);

}  // namespace tolvaris
