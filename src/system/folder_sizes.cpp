/*
 * Lists one folder's direct children, has detached threads size the sub-folders and returns the
 * entries largest first. The caller fills a shared job before the workers start; each worker
 * claims a queue position, sizes that folder and sends the result back over a channel, tagged with
 * the child's index. Only the caller writes the size list, so it needs no lock. The caller stops
 * waiting at the deadline, so a worker may outlive the call.
 */
#include "system/folder_sizes.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "lib/channel.h"
#include "lib/dir_size.h"
#include "lib/scan_state.h"
#include "lib/text.h"
#include "lib/walker.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/thread.h"

namespace tolvaris {

namespace {

struct Child {
  std::string name;  // as listed (raw bytes)
  std::string path;  // as listed (raw bytes)
  Bytes own_size{0};
  bool is_dir = false;
};

// Read-only for the workers once they start, except the counter handing out queue positions.
struct SizingJob {
  std::vector<std::string> queue;   // the sub-folders' paths
  // For children file, folder, file, folder the queue positions 0 and 1 map to children 1 and 3.
  std::vector<size_t> child_index;  // queue position -> child index
  std::atomic<size_t> next{0};
  FolderSizer sizer;
};

using SizeMsg = std::pair<size_t, Bytes>;

// A sizer walks a whole tree; the stack the system gives a thread by default, on Linux.
constexpr std::size_t SIZING_STACK_BYTES = std::size_t{8} << 20;

void folder_size_worker(std::shared_ptr<SizingJob> job, Channel<SizeMsg>::Sender tx) {
  for (;;) {
    if (scan_cancelled()) return;
    // Relaxed order is enough: the increment is atomic, so no two workers get the same position,
    // and the queue was filled before they started.
    size_t pos = job->next.fetch_add(1, std::memory_order_relaxed);
    if (pos >= job->queue.size()) return;
    const Bytes size = job->sizer(job->queue[pos]);
    if (!tx.send({job->child_index[pos], size})) return;
  }
}

std::vector<Child> list_children(const std::string& folder) {
  std::vector<Child> out;
  list_folder(folder, [&](const WalkEntry& e) {
    Child c{std::string(e.name), std::string(e.path), Bytes{0}, false};
    // A link is neither queued nor given a size, so its target adds nothing to the total.
    if (e.type == EntryType::Dir) {
      c.is_dir = true;
    } else if (e.type != EntryType::Link && e.has_info) {
      c.own_size = e.info.size;
    }
    out.push_back(std::move(c));
  });
  return out;
}

}  // namespace

unsigned sizing_worker_count() {
  unsigned n = std::thread::hardware_concurrency();
  if (n == 0) return 4;
  return std::clamp(n, 2u, 8u);
}

Result<FolderView> folder_sizes(const std::string& path) { return folder_sizes_with(path, {}); }

Result<FolderView> folder_sizes_with(const std::string& path, const FolderSizeHooks& hooks) {
  std::string folder = path;
  if (folder.empty()) {
    auto home = home_dir();
    if (!home) return Error{"Home folder not found."};
    folder = *home;
  }
  if (file_kind(folder, true) == FileKind::Missing) return Error{"Path not found: " + folder};

  std::vector<Child> children = list_children(folder);
  std::vector<Bytes> sizes;
  sizes.reserve(children.size());
  auto job = std::make_shared<SizingJob>();
  for (size_t i = 0; i < children.size(); ++i) {
    // Sub-folders start at 0 and keep it unless a worker's message arrives in time.
    sizes.push_back(children[i].own_size);
    if (children[i].is_dir) {
      job->queue.push_back(children[i].path);
      job->child_index.push_back(i);
    }
  }
  // One sizer serves all workers at once, so a hook must tolerate concurrent calls.
  job->sizer = hooks.sizer ? hooks.sizer : FolderSizer(dir_size);

  {
    auto [tx, rx] = Channel<SizeMsg>::make();
    unsigned workers = hooks.workers ? hooks.workers : sizing_worker_count();
    for (unsigned w = 0; w < workers; ++w) {
      // The thread holds its own references to the job and the sender: this call's locals may be
      // gone while it is still sizing.
      auto started =
          start_detached_thread(SIZING_STACK_BYTES, [job, tx] { folder_size_worker(job, tx); });
      if (!started.ok()) return Error{"Couldn't start a sizing thread: " + started.error()};
    }
    { auto drop = std::move(tx); }  // only the workers hold senders now

    auto deadline = std::chrono::steady_clock::now() + hooks.deadline;
    for (size_t got = 0; got < job->queue.size(); ++got) {
      if (std::chrono::steady_clock::now() >= deadline) break;
      auto msg = rx.recv_until(deadline);
      if (!msg) break;
      sizes[msg->first] = msg->second;
    }
  }

  FolderView view;
  view.current = lossy_utf8(folder);
  if (auto p = parent_path(folder)) view.parent = lossy_utf8(*p);
  view.entries.reserve(children.size());
  for (size_t i = 0; i < children.size(); ++i) {
    view.entries.push_back(FolderEntry{lossy_utf8(children[i].name), lossy_utf8(children[i].path),
                                       sizes[i], children[i].is_dir, ""});
    // Summed before the list is cut to its limit: with 70 children the total covers all 70, though
    // 60 are returned.
    view.total += sizes[i];
  }
  std::stable_sort(view.entries.begin(), view.entries.end(),
                   [](const FolderEntry& a, const FolderEntry& b) { return a.size > b.size; });
  if (view.entries.size() > FOLDER_ENTRY_LIMIT) view.entries.resize(FOLDER_ENTRY_LIMIT);
  return view;
}

}  // namespace tolvaris
