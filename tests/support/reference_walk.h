// The scans' filtered walk done serially, the order that `walk_scan_roots_parallel`
// (files/scan_walk.h) must give back; tests compare the parallel walk against it.
#pragma once

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "files/scan_walk.h"
#include "lib/walker.h"

namespace tolvaris::test {

// Walks the roots in order on the calling thread and hands `visit` every entry that is not a
// link and not a skipped folder, the roots included. A root that is a link is entered without
// being reported. A folder reached a second time (overlapping roots, a root linking into
// another) is not entered again, so no file is seen twice. Entries whose metadata could not be
// read are passed over. `visit` answers false to end the whole walk; then this answers false.
inline bool walk_scan_roots(const std::vector<std::string>& roots,
                            const std::function<bool(const WalkEntry&)>& visit) {
  std::unordered_set<FileId, FileIdHash> dirs_seen;
  bool stopped = false;
  for (const std::string& root : roots) {
    walk(root, [&](const WalkEntry& e) {
      if (!e.has_info) return WalkAction::Skip;
      if (e.type == EntryType::Link) {
        if (e.depth == 0) {
          // The walker enters a root link's folder; enter it only the first time it is reached.
          auto target = file_info(root, true);
          if (target && target->type == EntryType::Dir && !dirs_seen.insert(target->id).second) {
            return WalkAction::Stop;
          }
        }
        return WalkAction::Skip;
      }
      if (e.type == EntryType::Dir) {
        if (skip_scan_dir(e)) return WalkAction::Skip;
        if (!dirs_seen.insert(e.info.id).second) return WalkAction::Skip;
      }
      if (!visit(e)) {
        stopped = true;
        return WalkAction::Stop;
      }
      return WalkAction::Continue;
    });
    if (stopped) return false;
  }
  return true;
}

}  // namespace tolvaris::test
