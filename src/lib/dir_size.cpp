#include "lib/dir_size.h"

#include "lib/scan_state.h"

namespace tolvaris {

bool skip_cloud_dir(const WalkEntry& e) {
  return e.type == EntryType::Dir && (e.name == "Mobile Documents" || e.name == "CloudStorage");
}

namespace {

// Each thread sums its own share of the files; the shares are added at the end.
template <bool Counting>
Bytes size_walk(const std::string& path) {
  WalkOptions options;
  options.same_mount = true;  // a mounted tree is not part of the folder
  auto run = walk_parallel<Bytes>(
      path,
      [](const WalkEntry& e, Bytes& sum) {
        if (e.type == EntryType::Link) return WalkAction::Skip;
        if (skip_cloud_dir(e)) return WalkAction::Skip;
        if constexpr (Counting) {
          if (scan_cancelled()) return WalkAction::Stop;
        }
        if (e.type == EntryType::Dir) return WalkAction::Continue;
        if constexpr (Counting) count_scanned();
        if (e.has_info) sum += e.info.size;
        return WalkAction::Continue;
      },
      options);
  Bytes total{0};
  for (Bytes s : run.states) total += s;
  return total;
}

}  // namespace

Bytes dir_size(const std::string& path) { return size_walk<true>(path); }
Bytes dir_size_quiet(const std::string& path) { return size_walk<false>(path); }

Bytes item_size(const std::string& path, const FileInfo& info) {
  return info.type == EntryType::Dir ? dir_size(path) : info.size;
}

}  // namespace tolvaris
