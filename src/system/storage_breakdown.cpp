/*
 * Sizes a fixed table of folders, one detached thread each, and turns the results into rows
 * ordered by size. storage_breakdown_with reads the drive's figures first, starts one worker per
 * row and collects pairs of row index and size from a channel until each row has reported or the
 * deadline passes. The Recycle Bin is read after that, and storage_breakdown_from books whatever
 * the rows do not explain as a rest. Workers are not stopped at the deadline, so they work on
 * their own copies and share only the channel with the caller.
 */
#include "system/storage_breakdown.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "cleanup/recycle_bin.h"
#include "lib/channel.h"
#include "lib/dir_size.h"
#include "lib/walker.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "platform/thread.h"
#include "system/disk.h"

namespace tolvaris {

namespace {

using SizeMsg = std::pair<size_t, Bytes>;
using Sizer = std::function<Bytes(const std::string&)>;

// A sizer walks a whole tree; the stack the system gives a thread by default, on Linux.
constexpr std::size_t SIZING_STACK_BYTES = std::size_t{8} << 20;

// An empty or missing folder is reported too, as 0, because the collecting loop counts one message
// per row.
void storage_size_worker(size_t row, std::string folder, Sizer sizer, Channel<SizeMsg>::Sender tx) {
  Bytes size{0};
  if (!folder.empty() && exists_followed(folder)) size = sizer(folder);
  tx.send({row, size});  // nobody listens once the deadline has passed
}

// The empty string stands for an unknown base; the worker then skips the sizer and the row shows
// 0.
std::string under(const std::optional<std::string>& base, const char* name) {
  return base ? join_path(*base, name) : std::string();
}

}  // namespace

std::vector<StorageLocation> storage_locations() {
  // A missing home or LOCALAPPDATA leaves its rows unsized rather than resolving them against
  // the working folder.
  auto home = home_dir();
  auto local = env_dir("LOCALAPPDATA");
  const ProgramFolders programs = program_folders();
  return {
      {"apps", programs.native, "Applications", "apps", "Review & uninstall apps you don't use"},
      {"apps86", programs.x86, "Applications (x86)", "apps", "32-bit apps"},
      {"documents", under(home, "Documents"), "Documents", "space", "Explore what's taking space"},
      {"downloads", under(home, "Downloads"), "Downloads", "large", "Find big & old downloads"},
      {"photos", under(home, "Pictures"), "Pictures", "dupes",
       "Find duplicate & look-alike photos"},
      {"music", under(home, "Music"), "Music", "space", "Explore your music library"},
      {"videos", under(home, "Videos"), "Videos", "large", "Big video files"},
      {"caches", under(local, "Temp"), "Caches & junk", "cleanup",
       "Regenerable caches \xE2\x80\x94 safe to clear"},
  };
}

std::vector<StorageCategory> build_storage_categories(const std::vector<StorageLocation>& rows,
                                                      const std::vector<Bytes>& sizes) {
  std::vector<StorageCategory> out;
  out.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    // Sizes belong to rows by index; if `sizes` is shorter than `rows`, the remaining rows get 0.
    out.push_back(StorageCategory{rows[i].key, rows[i].label,
                                  i < sizes.size() ? sizes[i] : Bytes{0}, rows[i].action,
                                  rows[i].hint});
  }
  return out;
}

StorageBreakdown storage_breakdown_from(const DiskUsage& disk, std::vector<StorageCategory> rows,
                                        Bytes recycle_bin_bytes) {
  if (recycle_bin_bytes > Bytes{0}) {
    rows.push_back(StorageCategory{"trash", "Trash", recycle_bin_bytes, "trash",
                                   "Empty the Trash to reclaim this"});
  }
  Bytes sum{0};
  // The bin's row is already in the list here, so its bytes are not counted again in the rest.
  // With 100 used, folders of 60 and 10 and a bin of 5, the rest is 25; if the rows add up to more
  // than is used, it is 0. A folder that missed the deadline counts 0, so its bytes show up in the
  // rest.
  for (const auto& r : rows) sum += r.size;
  rows.push_back(StorageCategory{"system", "System & other",
                                 disk.used > sum ? disk.used - sum : Bytes{0}, "tools",
                                 "macOS/Windows, snapshots & data not in the folders above"});
  // Stable, so rows of equal size, such as several at 0, keep their table order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const StorageCategory& a, const StorageCategory& b) {
                     return a.size > b.size;
                   });
  return StorageBreakdown{disk.total, disk.free, disk.used, std::move(rows)};
}

StorageBreakdown storage_breakdown() { return storage_breakdown_with({}); }

StorageBreakdown storage_breakdown_with(const StorageBreakdownHooks& hooks) {
  DiskUsage disk = hooks.disk ? hooks.disk() : disk_usage();
  auto rows = storage_locations();
  // Starts at zero, so a row without a message needs no further handling.
  std::vector<Bytes> sizes(rows.size(), Bytes{0});
  Sizer sizer = hooks.sizer ? hooks.sizer : Sizer(dir_size_quiet);
  {
    auto [tx, rx] = Channel<SizeMsg>::make();
    // A thread the system refuses to start throws; the command frame reports it.
    for (size_t i = 0; i < rows.size(); ++i) {
      // Everything is captured by value: a slow worker may still run after this function has
      // returned and `rows` is gone.
      auto started =
          start_detached_thread(SIZING_STACK_BYTES, [i, folder = rows[i].folder, sizer, tx] {
            storage_size_worker(i, folder, sizer, tx);
          });
      if (!started.ok()) throw std::runtime_error(started.error());
    }
    { auto drop = std::move(tx); }

    auto deadline = std::chrono::steady_clock::now() + hooks.deadline;
    for (size_t got = 0; got < rows.size(); ++got) {
      // Ends the collection at the deadline even if messages are still queued.
      if (std::chrono::steady_clock::now() >= deadline) break;
      auto msg = rx.recv_until(deadline);
      if (!msg) break;
      // Messages come in the order the workers finish, so the index they carry picks the slot.
      sizes[msg->first] = msg->second;
    }
  }
  // Runs after the collection, so its time is not limited by the deadline.
  Bytes bin = hooks.recycle_bin_bytes ? hooks.recycle_bin_bytes() : recycle_bin_stats().bytes;
  return storage_breakdown_from(disk, build_storage_categories(rows, sizes), bin);
}

}  // namespace tolvaris
