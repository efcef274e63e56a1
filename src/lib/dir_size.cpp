#include "lib/dir_size.h"

#include "lib/scan_state.h"

namespace tolvaris {

bool skip_cloud_dir(const WalkEntry& e) {
  return e.type == EntryType::Dir && (e.name == "Mobile Documents" || e.name == "CloudStorage");
}

namespace {

template <bool Counting>
std::uint64_t size_walk(const std::string& path) {
  std::uint64_t sum = 0;
  walk(path, [&](const WalkEntry& e) {
    if (e.type == EntryType::Link) return WalkAction::Skip;
    if (skip_cloud_dir(e)) return WalkAction::Skip;
    if constexpr (Counting) {
      if (scan_cancelled()) return WalkAction::Stop;
    }
    if (e.type == EntryType::Dir) return WalkAction::Continue;
    if constexpr (Counting) count_scanned();
    if (e.has_stat) sum += static_cast<std::uint64_t>(e.st.st_size);
    return WalkAction::Continue;
  });
  return sum;
}

}  // namespace

std::uint64_t dir_size(const std::string& path) { return size_walk<true>(path); }
std::uint64_t dir_size_quiet(const std::string& path) { return size_walk<false>(path); }

}  // namespace tolvaris
