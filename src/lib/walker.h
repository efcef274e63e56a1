// The one directory walker behind every scan: entries in the order the file system lists them,
// the root first, links reported but never entered (except a root that is one).
//
// Two ways to walk, over the same per-entry step (list from the folder's own handle, each
// entry's own metadata, one name buffer):
// - `walk`: depth first on the calling thread, for listings and small or streaming walks.
// - `walk_parallel`: every folder is a task of one process-wide pool sized to the cores, so a
//   single walk uses every core. The visitor runs on several threads at once, each with its
//   own `State`. Where order matters, `walk_key` gives each entry a key whose byte order is the
//   depth-first order of `walk`, so results can be merged exactly as a sequential walk finds
//   them.
//
// Open handles stay bounded however deep the tree is, and paths longer than PATH_MAX are
// reached all the same. `walk_parallel` keeps one handle on the root for the whole walk; a
// folder task opens its folder relative to it (in pieces shorter than PATH_MAX when the
// relative path is longer, never holding more than two of those at once), lists it, and
// closes it: at most three handles per thread plus one per walk. `walk` keeps handles on the
// first ten levels and reaches deeper folders relative to the deepest of them the same way.
// Every path below the root is resolved without following any link.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/folder.h"

namespace tolvaris {

struct WalkEntry {
  std::string_view path;  // full path; valid only during the callback
  std::string_view name;  // last component
  EntryType type;
  int depth;      // 0 for the root
  bool has_info;  // false when the entry's metadata could not be read
  FileInfo info;  // the entry's own metadata (links not followed)
  // Parallel walks: the key of the folder holding the entry and the entry's place in its
  // listing; see `walk_key`.
  std::string_view folder_key;
  std::uint32_t index = 0;
};

enum class WalkAction : std::uint8_t {
  Continue,  // go on (and descend into a folder)
  Skip,      // do not descend into this folder
  Stop,      // end the whole walk
};

struct WalkOptions {
  // A root that is a link to a folder is entered (unless the visitor stops at it); below the
  // root links are never entered.
  bool follow_root_link = true;
  // Folders below this depth are not entered; -1 means no limit.
  int max_depth = -1;
  // A folder below the root that lies on another mount (a mount point, a bind mount of a
  // folder on the same file system included) is reported but never entered.
  bool same_mount = false;
};

using WalkVisitor = std::function<WalkAction(const WalkEntry&)>;

// Walks `root` depth first; unreadable folders and vanished entries are passed over silently.
// At most ten directory handles are open at once however deep the tree is. Returns false when
// stopped.
bool walk(const std::string& root, const WalkVisitor& visit, const WalkOptions& options = {});

// Calls `each` for every direct entry of `folder`, in listing order. A folder given as a link
// is listed; one that is missing, not a folder or unreadable gives none.
void list_folder(const std::string& folder, const std::function<void(const WalkEntry&)>& each);

// An entry's key in a parallel walk: keys compare (as byte strings) in the depth-first order
// of `walk`; the root's key is empty and a folder's key is a prefix of its contents' keys.
std::string walk_key(const WalkEntry& e);
// Appends the key of entry `index` of a folder whose key is already in `out`.
void append_walk_key(std::string& out, std::uint32_t index);

template <class State>
struct ParallelWalkResult {
  bool finished = true;       // false when a visitor stopped the walk
  std::vector<State> states;  // one per thread that visited an entry, in no set order
};

// Walks `root` with the shared pool: `visit(const WalkEntry&, State&)` returns a WalkAction and
// is called on several threads at once, each call with the State of its thread (default
// constructed on first use). Stop ends the whole walk soon after (entries already being visited
// on other threads still arrive). The calling thread works on the walk too, so a walk started
// from inside another walk, or while the pool is busy, never waits on it. An exception thrown
// by a visitor stops the walk and is rethrown here.
template <class State, class Visit>
ParallelWalkResult<State> walk_parallel(const std::string& root, Visit visit,
                                        const WalkOptions& options = {});

// True when `path` names something, links followed.
bool exists_followed(const std::string& path);
// True when `path` is a folder, links followed.
bool is_dir_followed(const std::string& path);

// ---- implementation of walk_parallel ----
namespace walk_detail {

// One folder still to list: its full path, where its path below the root starts, its key.
struct FolderTask {
  std::string path;
  std::uint32_t rel_at = 0;  // path.c_str() + rel_at is the path below the root ("" for it)
  int depth = 0;             // of the folder's entries
  std::string key;
};

// One parallel walk, as the pool sees it: tasks to hand out and one virtual call per folder.
class Job {
 public:
  explicit Job(const WalkOptions& options) : options_(options) {}
  virtual ~Job() = default;
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // Lists the folder of `task` on pool thread `slot` (the caller's slot is the last one).
  virtual void run_folder(FolderTask& task, unsigned slot) = 0;

  // Opens `root`'s folder, runs the walk to its end with the pool and closes it again.
  void run(const std::string& root);
  void stop() { stopped_.store(true, std::memory_order_relaxed); }
  bool stopped() const { return stopped_.load(std::memory_order_relaxed); }
  const Folder& root_folder() const { return root_; }
  const WalkOptions& options() const { return options_; }

 private:
  friend class Pool;
  const WalkOptions& options_;
  Folder root_;
  std::atomic<bool> stopped_{false};
  std::exception_ptr error_;         // the first visitor exception; guarded by the pool's lock
  std::vector<FolderTask> pending_;  // last in, first out: memory follows the depth
  unsigned running_ = 0;
  std::condition_variable idle_;
};

// Threads of the shared pool; a walk has this many + 1 (its caller) states at most.
unsigned pool_threads();

// The folder of one task, open and being listed: yields its entries one at a time and queues
// the sub-folders that the visitor lets it enter.
class FolderCursor {
 public:
  FolderCursor(Job& job, FolderTask& task);
  ~FolderCursor();
  FolderCursor(const FolderCursor&) = delete;
  FolderCursor& operator=(const FolderCursor&) = delete;

  // The next entry, false at the end of the listing or once the walk has stopped.
  bool next(WalkEntry& e);
  // Queues the folder `e` (the entry just yielded) for listing.
  void enter(const WalkEntry& e);

 private:
  void flush();
  Job& job_;
  FolderTask& task_;
  Folder own_;            // the task's folder, unless it is the root
  const Folder* folder_;  // the folder being listed
  FolderListing listing_;
  std::uint32_t index_ = 0;
  std::string name_buf_;  // the folder's path, the separator and the current name
  std::size_t base_len_ = 0;
  std::vector<FolderTask> children_;
};

// The one per-entry step of both walks: `e` takes the entry's metadata, or the kind the listing
// gave when it cannot be read; false when the entry vanished since the listing.
bool take_entry(std::optional<FileInfo> info, SysError error, EntryType listed, WalkEntry& e);

// The root entry; false when the root cannot be read. `enter` says whether to walk below it.
bool read_root(const std::string& root, WalkEntry& e);
bool root_enters(const std::string& root, const WalkEntry& e, WalkAction a, const WalkOptions& o);

template <class State, class Visit>
class ParallelJob final : public Job {
 public:
  ParallelJob(Visit& visit, const WalkOptions& options)
      : Job(options), visit_(visit), slots_(pool_threads() + 1) {}

  void run_folder(FolderTask& task, unsigned slot) override {
    State& s = state(slot);
    FolderCursor cursor(*this, task);
    WalkEntry e{};
    while (cursor.next(e)) {
      WalkAction a = visit_(static_cast<const WalkEntry&>(e), s);
      if (a == WalkAction::Stop) {
        stop();
        return;
      }
      if (a == WalkAction::Continue && e.type == EntryType::Dir) cursor.enter(e);
    }
  }

  State& state(unsigned slot) {
    auto& o = slots_[slot].state;
    if (!o) o.emplace();
    return *o;
  }

  std::vector<State> take_states() {
    std::vector<State> out;
    for (auto& s : slots_) {
      if (s.state) out.push_back(std::move(*s.state));
    }
    return out;
  }

 private:
  struct alignas(64) Slot {  // one cache line or more each: threads never share one
    std::optional<State> state;
  };
  Visit& visit_;
  std::vector<Slot> slots_;
};

}  // namespace walk_detail

template <class State, class Visit>
ParallelWalkResult<State> walk_parallel(const std::string& root, Visit visit,
                                        const WalkOptions& options) {
  walk_detail::ParallelJob<State, Visit> job(visit, options);
  ParallelWalkResult<State> result;
  WalkEntry e{};
  if (walk_detail::read_root(root, e)) {
    WalkAction a = visit(static_cast<const WalkEntry&>(e), job.state(walk_detail::pool_threads()));
    if (a == WalkAction::Stop) {
      job.stop();
    } else if (walk_detail::root_enters(root, e, a, options)) {
      job.run(root);
    }
  }
  result.finished = !job.stopped();
  result.states = job.take_states();
  return result;
}

}  // namespace tolvaris
