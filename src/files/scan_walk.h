// The filtered walk of the duplicate and look-alike scans on the shared pool: the roots in
// order, each walked by every core, with what the visitors keep put back in depth-first order.
//
// The filter: links are neither reported nor entered (a root
// that is one is entered without being reported), folders that `skip_scan_dir` names are
// passed over, and a folder reached a second time (overlapping roots, a root linking into
// another, a bind mount) is walked only where a depth-first walk reaches it first. A folder
// walked under an earlier root, or one of its own ancestors over again (a mount loop), is not
// entered at all; any other second arrival can only be told once the root is walked, so its
// entries are reported and then left out of the order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/walker.h"

namespace tolvaris {

// True for a folder the scans neither report nor enter (hidden, photo and app bundles, build
// and package folders, cloud folders). Never true for a file or a link.
bool skip_scan_dir(const WalkEntry& e);

// The items of one root's walk in depth-first order, as (thread share, item) pairs, and the
// number of reported entries that lie below a folder a depth-first walk would not have entered.
struct ScanOrder {
  struct Item {
    std::uint32_t share, item;
  };
  std::vector<Item> items;
  std::uint64_t dropped = 0;
};

class ScanRuns;

// Merges the shares of one root; `cut` holds walk keys of folders left out, sorted, none
// inside another.
ScanOrder scan_order(const std::vector<const ScanRuns*>& shares,
                     const std::vector<std::string>& cut);

// What one thread kept of one root's walk: its items, numbered 0, 1, ... in the order it kept
// them, grouped by the folder listing each came from.
class ScanRuns {
 public:
  // Called by the walk for each entry before the visitor sees it.
  void note(const WalkEntry& e);
  // Keeps `e` (the entry being visited) as this thread's next item.
  void keep(const WalkEntry& e);

 private:
  friend ScanOrder scan_order(const std::vector<const ScanRuns*>&, const std::vector<std::string>&);
  struct Run {
    std::uint32_t key_at, key_len;  // the folder's walk key, in keys_
    std::uint32_t first, items;     // its items: first .. first + items - 1
    std::uint64_t reported;         // entries of the folder that the visitor saw
  };
  static constexpr std::uint32_t NONE = 0xFFFFFFFFu;
  std::string keys_;
  std::vector<Run> runs_;
  std::vector<std::uint32_t> index_;  // each item's place in its folder's listing
  std::uint32_t root_item_ = NONE;    // the root entry, when it was kept
};

// The identities of the folders walked so far, shared by the threads of a walk.
class ScanFolderIds {
 public:
  ScanFolderIds();
  ~ScanFolderIds();
  ScanFolderIds(const ScanFolderIds&) = delete;
  ScanFolderIds& operator=(const ScanFolderIds&) = delete;

  // Records the folder met at walk key `key` of the current root; false when it must not be
  // entered: walked under an earlier root, or met again below itself.
  bool enter(const FileInfo& folder, std::string_view key);
  // Ends the current root: the keys of the folders a depth-first walk would have met a second
  // time (sorted, none inside another); the others count as walked from now on.
  std::vector<std::string> settle();

 private:
  struct Shards;
  std::unique_ptr<Shards> shards_;
};

struct ScanWalk {
  bool finished = true;       // false when a visitor stopped the walk
  std::uint64_t dropped = 0;  // entries reported but left out of the order (see above)
};

// Walks `roots` in order under the scan filter. `visit(const WalkEntry&, State&, ScanRuns&)`
// answers false to end the whole walk and runs on several threads at once, each with its own
// State and ScanRuns; it calls `runs.keep(e)` for each entry it keeps. After each root,
// `take(std::vector<State>& states, std::vector<ScanOrder::Item>& order)` is called on
// the calling thread with the threads' States and the items kept, in depth-first order. A
// stopped walk hands over nothing of the root it stopped in.
template <class State, class Visit, class Take>
ScanWalk walk_scan_roots_parallel(const std::vector<std::string>& roots, Visit visit, Take take) {
  struct Share {
    State state{};
    ScanRuns runs;
  };
  ScanFolderIds ids;
  ScanWalk out;
  for (const std::string& root : roots) {
    auto st = file_info(root, false);
    if (!st) continue;
    if (st->type == EntryType::Link) {
      // The walker enters a root link's folder; enter it only the first time it is reached.
      auto target = file_info(root, true);
      if (target && target->type == EntryType::Dir && !ids.enter(*target, "")) continue;
    }
    auto run = walk_parallel<Share>(root, [&](const WalkEntry& e, Share& s) {
      if (!e.has_info || e.type == EntryType::Link) return WalkAction::Skip;
      if (e.type == EntryType::Dir) {
        if (skip_scan_dir(e)) return WalkAction::Skip;
        if (!ids.enter(e.info, e.depth == 0 ? std::string() : walk_key(e))) return WalkAction::Skip;
      }
      s.runs.note(e);
      return visit(static_cast<const WalkEntry&>(e), s.state, s.runs) ? WalkAction::Continue
                                                                      : WalkAction::Stop;
    });
    if (!run.finished) {
      out.finished = false;
      return out;
    }
    std::vector<const ScanRuns*> shares;
    shares.reserve(run.states.size());
    for (const Share& s : run.states) shares.push_back(&s.runs);
    ScanOrder order = scan_order(shares, ids.settle());
    out.dropped += order.dropped;
    std::vector<State> states;
    states.reserve(run.states.size());
    for (Share& s : run.states) states.push_back(std::move(s.state));
    run.states.clear();
    take(states, order.items);
  }
  return out;
}

}  // namespace tolvaris
