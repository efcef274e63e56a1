/*
 * Lists a folder's sizes and gives each entry the reason a move to the Recycle Bin would be
 * refused. The verdict comes from check_trash, and trash_refusal turns it into words. When the
 * verdict is only that a kept folder is involved, kept_folder_reason walks the kept_folders list
 * again to tell which case applies.
 */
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
  std::optional<std::string> home;
  if (auto h = home_dir()) home = canonical_or_same(*h);
  // The home folder comes first in this list, so a path holding it, such as C:\Users, gets the
  // home wording before any protected folder is compared. The other kinds match only the folder
  // itself; a parent of one falls through to the last return.
  for (const auto& k : kept_folders(home, exclusions)) {
    switch (k.kind) {
      case KeptKind::Home:
        if (path_within(k.path, real)) return "it is your home folder or holds it";
        break;
      case KeptKind::Protected:
        if (same_place(real, k.path)) return "it is a protected folder";
        break;
      case KeptKind::Excluded:
        if (same_place(real, k.path)) return "it is a folder you excluded";
        break;
    }
  }
  return "it holds a protected or excluded folder";
}

}  // namespace

std::string trash_refusal(const std::string& path, const Exclusions& exclusions) {
  std::string real;
  FileInfo seen;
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
    // One exclusion list serves the whole view, so its entries are judged alike.
    e.kept = exclusions ? trash_refusal(e.path, exclusions.value())
                        : "the exclusion list could not be read";
  }
  return view;
}

}  // namespace tolvaris
