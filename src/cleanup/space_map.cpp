#include "cleanup/space_map.h"

#include "cleanup/removal.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "system/folder_sizes.h"

namespace tolvaris {

namespace {

bool same_place(const std::string& a, const std::string& b) {
  return path_within(a, b) && path_within(b, a);
}

// Which kept folder a refused move is, or that it only holds one.
std::string kept_folder_reason(const std::string& real, const Exclusions& exclusions) {
  if (auto home = home_dir()) {
    const std::string root = canonical_or_same(*home);
    if (path_within(root, real)) return "it is your home folder or holds it";
    for (const char* name : PROTECTED_DIRS) {
      const std::string dir = join_path(root, name);
      if (same_place(real, dir) || same_place(real, canonical_or_same(dir))) {
        return "it is a protected folder";
      }
    }
  }
  for (const auto& entry : exclusions) {
    if (!entry.empty() && same_place(real, canonical_or_same(entry))) {
      return "it is a folder you excluded";
    }
  }
  return "it holds a protected or excluded folder";
}

}  // namespace

std::string trash_refusal(const std::string& path, const Exclusions& exclusions) {
  std::string real;
  struct stat seen;
  switch (check_trash(path, exclusions, real, seen)) {
    case DeleteCheck::Allowed: return "";
    case DeleteCheck::Excluded: return "it is excluded from cleaning";
    case DeleteCheck::Link: return "it is a link, and links stay where they are";
    case DeleteCheck::Missing: return "it is no longer there";
    case DeleteCheck::ContainsKeptFolder: return kept_folder_reason(real, exclusions);
    case DeleteCheck::HoldsMount: return "it is or holds a mounted drive";
    case DeleteCheck::CrossesMount: return "it is reached through a mounted drive";
    default: return "its location could not be checked";
  }
}

Result<FolderView> space_map(const std::string& path) {
  auto view = folder_sizes(path);
  if (!view) return view;
  auto exclusions = get_exclusions();
  for (auto& e : view.value().entries) {
    e.kept = exclusions ? trash_refusal(e.path, exclusions.value())
                        : "the exclusion list could not be read";
  }
  return view;
}

}  // namespace tolvaris
