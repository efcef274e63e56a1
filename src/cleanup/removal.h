// Deleting for good under the safety rules, and moving to the Recycle Bin. A refused, vanished
// or locked path is passed over; only the counts tell.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cleanup/exclusions.h"
#include "base/quantity.h"
#include "base/result.h"
#include "platform/files.h"

namespace tolvaris {

// The counts of a permanent deletion; written as [deleted, freed].
struct DeleteCounts {
  std::uint64_t deleted{};
  Bytes freed{};
  static constexpr bool as_array = true;
  static constexpr void fields(auto& r, auto&& f) {
    f("deleted", r.deleted);
    f("freed", r.freed);
  }
  bool operator==(const DeleteCounts&) const = default;
};

// The home sub-folders inside which nothing is deleted.
inline constexpr const char* PROTECTED_DIRS[] = {"Desktop",
                                                 "Documents",
                                                 "Downloads",
                                                 "Pictures",
                                                 "Movies",
                                                 "Music",
                                                 "Library/Mobile Documents",
                                                 "Library/CloudStorage"};

// Test seams; an empty member does nothing. `before_remove`: called with each path after every
// check has passed, just before it is removed. `before_move`: called with the resolved path of
// each item after every check has passed and it was sized, just before the last look and the
// move. `entered_folder`: called each time the removal of a folder's tree has stepped into one
// of its sub-folders, before anything there is removed. `fail_unlink`: called with the path of
// each entry a deletion is about to unlink (a file, a link, an emptied folder); an error number
// answered (0: none) makes that unlink fail with it.
struct RemovalHooks {
  std::function<void(const std::string& path)> before_remove;
  std::function<void(const std::string& path)> before_move;
  std::function<void()> entered_folder;
  std::function<int(const std::string& path)> fail_unlink;
};

// Why a deletion was refused, or Allowed.
enum class DeleteCheck {
  Allowed,
  Relative,
  Ambiguous,
  Excluded,
  Missing,
  Link,
  NotCanonical,
  NoHome,
  OutsideRoots,
  HomeItself,
  TempItself,
  Protected,
  ContainsKeptFolder,
  CrossesMount,
  HoldsMount
};

// What a refusal says in the error log ("" for Allowed).
const char* delete_check_reason(DeleteCheck check);

// The refusal rules for one path, judged as the entry it names (see named_entry); on Allowed, `canonical` and `seen` describe what was checked.
DeleteCheck check_delete(const std::string& path, const Exclusions& exclusions,
                         std::string& canonical, FileInfo& seen);
// The rules of a move to the Recycle Bin for one path, judged as the entry it names; on
// Allowed, `real` and `seen` describe what was checked.
DeleteCheck check_trash(const std::string& given, const Exclusions& exclusions, std::string& real,
                        FileInfo& seen);

// What removal never takes whole, nor takes anything holding: the home folder, each protected
// folder as named and as resolved, each excluded folder resolved, in this order. The one list
// both commands and the space map judge by.
enum class KeptKind { Home, Protected, Excluded };
struct KeptFolder {
  KeptKind kind;
  std::string path;
};
// `home`: the home folder made canonical (none: there is no home folder).
std::vector<KeptFolder> kept_folders(const std::optional<std::string>& home,
                                     const Exclusions& exclusions);

// Removes `canonical` (a file, or a folder with its whole tree) only while it is still the
// item `seen` describes: the parents are opened one by one without following links, the item
// is looked at again right before, and everything below is removed relative to opened handles,
// so a link swapped in meanwhile is removed itself, never followed; depth is not limited by
// the path length. A mount met on the way (the item itself, or a folder inside it) is left
// alone and makes the removal count as failed. Adds the lengths of the files removed to
// `freed`. When not all of it went: "<cause>: <path>" of the first entry that stayed, the
// cause being the system's error text or what changed since the checks.
Result<Nothing> remove_unfollowed(const std::string& canonical, const FileInfo& seen, Bytes& freed,
                                  const RemovalHooks& hooks);

// One permanent deletion: the bytes its removal really freed, or none when refused (the reason
// is logged as "delete refused") or when not all of it went (the first entry that stayed and
// its cause are logged as "delete failed").
std::optional<Bytes> delete_one(const std::string& path, const Exclusions& exclusions);
std::optional<Bytes> delete_one_with(const std::string& path, const Exclusions& exclusions,
                                     const RemovalHooks& hooks);
// One move under the rules of move_to_trash: the item's size when moved, none when refused
// (the reason is logged as "trash refused") or when it could not be moved (the cause, the
// Recycle Bin's own message among them, is logged as "trash failed").
std::optional<Bytes> trash_one(const std::string& path, const Exclusions& exclusions);
std::optional<Bytes> trash_one_with(const std::string& path, const Exclusions& exclusions,
                                    const RemovalHooks& hooks);

// Items removed and bytes freed; a refused path is logged with its reason.
DeleteCounts delete_paths(const std::vector<std::string>& paths);
DeleteCounts delete_paths_with(const std::vector<std::string>& paths, const RemovalHooks& hooks);
// The number of items moved to the Recycle Bin; a refused path is logged with its reason.
std::uint64_t move_to_trash(const std::vector<std::string>& paths);
std::uint64_t move_to_trash_with(const std::vector<std::string>& paths, const RemovalHooks& hooks);

}  // namespace tolvaris
