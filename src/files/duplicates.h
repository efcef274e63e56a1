// Duplicate files: equal length, then an equal BLAKE3 of the first 16 KiB, then of the whole
// file. Also the folder-skip rule that the look-alike image finder shares.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lib/records.h"
#include "lib/result.h"
#include "lib/walker.h"

namespace tolvaris {

// Bytes of the head hash; files up to this length are decided by it alone.
inline constexpr std::uint64_t DUP_PARTIAL_BYTES = 16384;

// True for a folder the scans neither report nor enter (hidden, photo and app bundles, build
// and package folders, cloud folders). Never true for a file or a link.
bool skip_scan_dir(const WalkEntry& e);

// The scans' filtered walk on the calling thread, the order that `walk_scan_roots_parallel`
// (files/scan_walk.h) gives back: walks the roots in order and hands `visit` every entry that
// is not a link and not a skipped folder, the roots included. A root that is a link is entered without being reported. A folder
// reached a second time (overlapping roots, a root linking into another) is not entered again,
// so no file is seen twice. Entries whose metadata could not be read are passed over.
// `visit` answers false to end the whole walk; then this answers false.
bool walk_scan_roots(const std::vector<std::string>& roots,
                     const std::function<bool(const WalkEntry&)>& visit);

// Worker threads for reading files: the processors clamped to 2..8, 4 when unknown.
unsigned scan_workers();

// Groups of identical files under the roots, most wasted bytes first; within a group paths are
// in walk order. Never fails; a cancelled scan answers no groups.
std::vector<DuplicateGroup> find_duplicate_groups(const std::vector<std::string>& roots);

// Test seam around each read of a candidate file, in every hashing stage: `before_open` runs
// just before the file is opened (after the walk saw it), `after_read` once a read has
// returned, before the file is checked again against what the walk saw.
struct DuplicateHooks {
  std::function<void(const std::string& path)> before_open;
  std::function<void(const std::string& path)> after_read;
};
std::vector<DuplicateGroup> find_duplicate_groups_with(const std::vector<std::string>& roots,
                                                       const DuplicateHooks& hooks);

// One folder (or file) the user picked.
Result<std::vector<DuplicateGroup>> find_duplicates(const std::string& path);

// The personal folders of the home folder that exist (PERSONAL_DIRS, shared with smart care).
Result<GroupScan> scan_personal_duplicates();

}  // namespace tolvaris
