// Duplicate files, found in stages that each split the groups of the one before: equal length,
// then an equal BLAKE3 of the first 16 KiB, then (files above 4 MiB) of the last 16 KiB, then of
// the whole file, read in growing spans.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/duplicate_groups.h"
#include "base/result.h"

namespace tolvaris {

// Bytes of the head hash; files up to this length are decided by it alone.
inline constexpr std::uint64_t DUP_PARTIAL_BYTES = 16384;

// Groups of identical files under the roots, most wasted bytes first; within a group paths are
// in walk order. Never fails; a cancelled scan answers no groups.
std::vector<DuplicateGroup> find_duplicate_groups(const std::vector<std::string>& roots);

// Test seam around each read of a candidate file, in every hashing stage (head, tail and each
// span of the whole file): `before_open` runs just before the file is opened (after the walk saw
// it), `after_open` once it is open and found unchanged, before its first read, `after_read` once
// the stage's bytes have been read, before the file is checked again against what the walk saw.
struct DuplicateHooks {
  std::function<void(const std::string& path)> before_open;
  std::function<void(const std::string& path)> after_open;
  std::function<void(const std::string& path)> after_read;
};
std::vector<DuplicateGroup> find_duplicate_groups_with(const std::vector<std::string>& roots,
                                                       const DuplicateHooks& hooks);

// One folder (or file) the user picked.
Result<std::vector<DuplicateGroup>> find_duplicates(const std::string& path);

// The personal folders of the home folder that exist (PERSONAL_DIRS, shared with smart care).
Result<GroupScan> scan_personal_duplicates();

}  // namespace tolvaris
