#include "cleanup/smart_care.h"

#include <algorithm>
#include <unordered_set>

#include "cleanup/exclusions.h"
#include "cleanup/junk_catalogue.h"
#include "platform/paths.h"
#include "cleanup/removal.h"
#include "lib/data_dir.h"
#include "lib/scan_state.h"
#include "lib/walker.h"
#include "platform/env.h"

namespace tolvaris {

namespace {

// Paths as a set by components, keeping the first spelling of each.
class PathSet {
 public:
  void insert(const std::string& path) {
    if (seen_.insert(path_key(path)).second) list_.push_back(path);
  }
  std::vector<std::string> sorted() && {
    std::stable_sort(list_.begin(), list_.end(),
                     [](const std::string& a, const std::string& b) { return path_less(a, b); });
    return std::move(list_);
  }

 private:
  std::unordered_set<std::string> seen_;
  std::vector<std::string> list_;
};

// Judged where the entry really is: "Documents/../../x" or a link on the way must not carry a
// move out of the personal folders.
bool in_personal_dirs(const std::string& path, const std::string& home) {
  if (!is_absolute_path(path)) return false;
  auto real = canonical_path(named_entry(path));
  if (!real) return false;
  return std::any_of(std::begin(PERSONAL_DIRS), std::end(PERSONAL_DIRS), [&](const char* d) {
    return path_within(*real, canonical_or_same(join_path(home, d)));
  });
}

}  // namespace

Result<SmartCareReport> run_smart_care(const std::vector<std::string>& duplicate_paths) {
  auto home = home_dir();
  if (!home) return Error{"Couldn't locate your home folder."};
  // An unreadable exclusion list leaves nothing known to be safe to remove.
  auto exclusions = get_exclusions();
  if (!exclusions) {
    (void)log_error("run_smart_care", exclusions.error());
    return SmartCareReport{};
  }

  PathSet deletes;
  for (const JunkCategory& c : windows_junk_catalogue()) {
    if (!c.safe) continue;
    for (const auto& p : c.paths) {
      if (exists_followed(p)) deletes.insert(p);
    }
  }
  PathSet moves;
  for (const auto& p : duplicate_paths) {
    if (exists_followed(p) && in_personal_dirs(p, *home)) moves.insert(p);
  }

  SmartCareReport r;
  for (const auto& p : std::move(deletes).sorted()) {
    if (scan_cancelled()) break;
    if (auto size = delete_one(p, exclusions.value())) {
      ++r.deleted;
      r.freed = add_capped(r.freed, *size);
    } else {
      ++r.failed;
    }
  }
  for (const auto& p : std::move(moves).sorted()) {
    if (scan_cancelled()) break;
    if (trash_one(p, exclusions.value())) {
      ++r.moved;
    } else {
      ++r.failed;
    }
  }
  return r;
}

}  // namespace tolvaris
