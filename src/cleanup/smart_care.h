// The dashboard's one-click run: deletes the safe junk and moves the given duplicate copies
// from the personal folders to the Recycle Bin.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/quantity.h"
#include "base/result.h"

namespace tolvaris {

struct SmartCareReport {
  std::uint64_t deleted{};
  std::uint64_t moved{};
  std::uint64_t failed{};
  Bytes freed{};
  static constexpr void fields(auto& r, auto&& f) {
    f("deleted", r.deleted);
    f("moved", r.moved);
    f("failed", r.failed);
    f("freed", r.freed);
  }
};

// The home sub-folders under which duplicates may be moved.
inline constexpr const char* PERSONAL_DIRS[] = {"Desktop", "Documents", "Downloads",
                                                "Movies",  "Music",     "Pictures"};

// Each path is deleted or moved only when delete_paths or move_to_trash would accept it;
// a refused path counts as failed. Stops at the cancel flag with the counts so far.
Result<SmartCareReport> run_smart_care(const std::vector<std::string>& duplicate_paths);

}  // namespace tolvaris
