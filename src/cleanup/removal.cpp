#include "cleanup/removal.h"

#include "cleanup/histories.h"
#include "lib/data_dir.h"
#include "lib/dir_size.h"
#include "lib/scan_state.h"
#include "platform/env.h"
#include "platform/folder.h"
#include "platform/mounts.h"
#include "platform/paths.h"
#include "platform/trash.h"

namespace tolvaris {

namespace {

bool same_item(const FileInfo& a, const FileInfo& b) { return a.type == b.type && a.id == b.id; }

constexpr const char* CHANGED = "changed since it was checked";
constexpr const char* MOUNT_INSIDE = "a mount point";

// The first entry of a removal that stayed, and why; the removal goes on past it.
struct Failure {
  std::string path, cause;
  explicit operator bool() const { return !cause.empty(); }
  void note(std::string at, std::string why) {
    if (cause.empty()) {
      path = std::move(at);
      cause = std::move(why);
    }
  }
};

// Removes the entry `name` of `dir` through the test seam; why it stayed, or none.
SysError remove_entry(const Folder& dir, const std::string& name, bool folder,
                      const RemovalHooks& hooks, const std::function<std::string()>& path) {
  if (hooks.fail_unlink) {
    if (int err = hooks.fail_unlink(path())) return system_error(err);
  }
  return dir.remove(name, folder);
}

// The names in a folder, "." and ".." left out; why it could not be read to the end, or none.
SysError list_names(const Folder& dir, std::vector<std::string>& names) {
  FolderListing listing(dir, false);
  ListedEntry e;
  while (listing.next(e)) names.emplace_back(e.name);
  return listing.error();
}

// Bytes a removed entry gave back, as the sizing counts them: files, never folders or links.
Bytes entry_bytes(const FileInfo& info) {
  return info.type == EntryType::Link ? Bytes{0} : info.size;
}

// Empties the folder `top` without following links; links are removed as links. Stays on the
// folder's own mount: a folder inside on another one is left alone. Works relative to one open
// handle at a time, so a tree deeper than any path limit or handle limit still goes: a folder
// is left through its parent only after checking that it leads back to the folder it was
// entered from. Adds the lengths of the files removed to `freed`; notes in `failure` the first
// entry that stayed (named below `top_path`, the folder's path) and its cause.
void clear_folder(Folder top, const std::string& top_path, std::uint64_t volume, Bytes& freed,
                  Failure& failure, const RemovalHooks& hooks) {
  struct Level {
    std::uint64_t file;
    std::vector<std::string> names;
    std::size_t next = 0;
  };
  std::vector<Level> stack;
  // The path of `name` in the folder being worked in; built only when it is needed.
  auto path_of = [&](const std::string& name) {
    std::string p = top_path;
    for (std::size_t i = 0; i + 1 < stack.size(); ++i) {
      p = join_path(p, stack[i].names[stack[i].next - 1]);
    }
    return join_path(p, name);
  };
  Folder cur = std::move(top);
  SysError why;
  auto self = cur.info(&why);
  if (!self) return failure.note(top_path, why.text());
  const auto mount = cur.mount_key();
  if (!mount) return failure.note(top_path, "its mount cannot be told");
  stack.push_back(Level{self->id.file, {}});
  if (SysError err = list_names(cur, stack[0].names)) return failure.note(top_path, err.text());
  for (;;) {
    Level& level = stack.back();
    if (level.next == level.names.size()) {
      if (stack.size() == 1) return;
      stack.pop_back();
      const std::string name = stack.back().names[stack.back().next - 1];
      Folder up = cur.parent();
      auto back = up ? up.info() : std::nullopt;
      // Moved elsewhere meanwhile: the folder above is no longer ours to work in.
      if (!back || back->id.volume != volume || back->id.file != stack.back().file) {
        return failure.note(path_of(name), "moved while it was emptied");
      }
      cur = std::move(up);
      if (SysError err = remove_entry(cur, name, true, hooks, [&] { return path_of(name); })) {
        failure.note(path_of(name), err.text());
      }
      continue;
    }
    const std::string name = level.names[level.next++];
    auto st = cur.entry_info(name, &why);
    if (!st) {
      if (why.fault != FsFault::NotFound) failure.note(path_of(name), why.text());
      continue;
    }
    if (st->type != EntryType::Dir) {
      SysError err = remove_entry(cur, name, false, hooks, [&] { return path_of(name); });
      if (!err) {
        freed = add_capped(freed, entry_bytes(*st));
        if (st->type != EntryType::Link) count_scanned();
      } else if (err.fault != FsFault::NotFound) {
        failure.note(path_of(name), err.text());
      }
      continue;
    }
    if (st->id.volume != volume) {  // a mount point: not ours to empty
      failure.note(path_of(name), MOUNT_INSIDE);
      continue;
    }
    Folder sub = cur.open_below(name, false, &why);
    if (!sub) {
      SysError err = why;
      // Turned into a link (or a file) since the look: remove that entry itself.
      if (err.fault == FsFault::NotAFolder) {
        err = remove_entry(cur, name, false, hooks, [&] { return path_of(name); });
      }
      if (err) failure.note(path_of(name), err.text());
      continue;
    }
    Level inner{st->id.file, {}};
    // Checked on the opened handle: a bind mount keeps the device number, not the mount.
    auto now = sub.info();
    if (!now || now->id.volume != volume || now->id.file != st->id.file) {
      failure.note(path_of(name), CHANGED);
      continue;
    }
    if (sub.mount_key() != mount) {
      failure.note(path_of(name), MOUNT_INSIDE);
      continue;
    }
    if (SysError err = list_names(sub, inner.names)) {
      failure.note(path_of(name), err.text());
      continue;
    }
    stack.push_back(std::move(inner));
    cur = std::move(sub);
    if (hooks.entered_folder) hooks.entered_folder();
  }
}

std::optional<std::string> home_root() {
  auto h = home_dir();
  if (!h) return std::nullopt;
  return canonical_or_same(*h);
}

std::optional<std::string> temp_root() {
  auto t = temp_dir();
  if (!t) return std::nullopt;
  return canonical_or_same(*t);
}

// True when the item is a mounted tree or holds one, which removal leaves alone.
bool is_mounted_tree(const std::string& real, const FileInfo& info) {
  return is_mount_root(real) || (info.type == EntryType::Dir && holds_mount_point(real));
}

// True when the item lies in the home or the temporary folder but is reached from each of them
// only across a mount point, as inside a bind mount of a kept folder.
bool crosses_mount_from_roots(const std::string& real, const std::optional<std::string>& home,
                              const std::optional<std::string>& temp) {
  bool in_root = false;
  for (const auto* root : {&home, &temp}) {
    if (!*root || !path_within(real, **root)) continue;
    if (on_mount_of(real, **root)) return false;
    in_root = true;
  }
  return in_root;
}

// True when `real` is a kept folder or holds one.
bool holds_kept_folder(const std::string& real, const std::vector<KeptFolder>& kept) {
  for (const auto& k : kept) {
    if (path_within(k.path, real)) return true;
  }
  return false;
}

// The checks deleting and moving share, on the entry `path` names: absolute, unambiguous, not
// excluded, there and no link, and resolvable; on Allowed, `canonical` and `seen` describe it.
DeleteCheck check_entry(const std::string& path, const Exclusions& exclusions,
                        std::string& canonical, FileInfo& seen) {
  if (!is_absolute_path(path)) return DeleteCheck::Relative;
  if (may_name_another_entry(path)) return DeleteCheck::Ambiguous;
  const std::string entry = named_entry(path);
  if (is_excluded(entry, exclusions)) return DeleteCheck::Excluded;
  auto info = file_info(entry, false);
  if (!info) return DeleteCheck::Missing;
  seen = *info;
  if (seen.type == EntryType::Link) return DeleteCheck::Link;
  auto c = canonical_path(entry);
  if (!c) return DeleteCheck::NotCanonical;
  canonical = *c;
  return DeleteCheck::Allowed;
}

}  // namespace

std::vector<KeptFolder> kept_folders(const std::optional<std::string>& home,
                                     const Exclusions& exclusions) {
  std::vector<KeptFolder> kept;
  if (home) {
    kept.push_back({KeptKind::Home, *home});
    for (const char* name : PROTECTED_DIRS) {
      std::string dir = join_path(*home, name);
      std::string real = canonical_or_same(dir);
      kept.push_back({KeptKind::Protected, std::move(dir)});
      kept.push_back({KeptKind::Protected, std::move(real)});
    }
  }
  for (const auto& entry : exclusions) {
    if (!entry.empty()) kept.push_back({KeptKind::Excluded, canonical_or_same(entry)});
  }
  return kept;
}

// The trash facility tidies "a/link/../b" to "a/b" by text, so it is handed where the entry
// really is.
DeleteCheck check_trash(const std::string& given, const Exclusions& exclusions, std::string& real,
                        FileInfo& seen) {
  if (DeleteCheck check = check_entry(given, exclusions, real, seen);
      check != DeleteCheck::Allowed) {
    return check;
  }
  auto home = home_root();
  if (holds_kept_folder(real, kept_folders(home, exclusions))) {
    return DeleteCheck::ContainsKeptFolder;
  }
  if (is_mounted_tree(real, seen)) return DeleteCheck::HoldsMount;
  if (crosses_mount_from_roots(real, home, temp_root())) return DeleteCheck::CrossesMount;
  return DeleteCheck::Allowed;
}

DeleteCheck check_delete(const std::string& path, const Exclusions& exclusions,
                         std::string& canonical, FileInfo& seen) {
  if (DeleteCheck check = check_entry(path, exclusions, canonical, seen);
      check != DeleteCheck::Allowed) {
    return check;
  }
  auto home = home_root();
  if (!home) return DeleteCheck::NoHome;
  auto temp = temp_root();
  if (!path_within(canonical, *home) && !(temp && path_within(canonical, *temp))) {
    return DeleteCheck::OutsideRoots;
  }
  // A path that holds the home folder (or is it) would take the whole profile with it.
  if (path_within(*home, canonical)) return DeleteCheck::HomeItself;
  if (temp && path_within(*temp, canonical)) return DeleteCheck::TempItself;
  for (const auto& k : kept_folders(home, exclusions)) {
    if (k.kind == KeptKind::Protected && path_within(canonical, k.path)) {
      return DeleteCheck::Protected;
    }
    if (path_within(k.path, canonical)) return DeleteCheck::ContainsKeptFolder;
  }
  if (crosses_mount_from_roots(canonical, home, temp)) return DeleteCheck::CrossesMount;
  if (seen.type == EntryType::Dir && holds_mount_point(canonical)) return DeleteCheck::HoldsMount;
  return DeleteCheck::Allowed;
}

Result<Nothing> remove_unfollowed(const std::string& canonical, const FileInfo& seen, Bytes& freed,
                                  const RemovalHooks& hooks) {
  auto failed = [&](const std::string& cause) { return Error{cause + ": " + canonical}; };
  auto parts = path_components(canonical);
  auto above = parent_path(canonical);
  if (!is_absolute_path(canonical) || parts.size() < 2 || !above) {
    return failed("not a removable path");
  }
  std::string name(parts.back());
  if (name == "..") return failed("not a removable path");
  SysError why;
  Folder parent = Folder::reach(*above, &why);
  if (!parent) return failed(why.text());

  // Look again right before destroying: still the same item, by type and identity.
  auto now = parent.entry_info(name, &why);
  if (!now) return failed(why.text());
  if (!same_item(*now, seen)) return failed(CHANGED);
  // A mount placed on the item meanwhile: its tree is not ours.
  const auto parent_mount = parent.mount_key();
  if (!parent_mount || parent.mount_key(name) != parent_mount) {
    return failed(delete_check_reason(DeleteCheck::HoldsMount));
  }
  auto path = [&] { return canonical; };
  if (now->type != EntryType::Dir) {
    if (SysError err = remove_entry(parent, name, false, hooks, path)) return failed(err.text());
    freed = add_capped(freed, entry_bytes(*now));
    return Nothing{};
  }

  Folder dir = parent.open_below(name, false, &why);
  if (!dir) return failed(why.text());
  auto opened = dir.info();
  if (!opened || !same_item(*opened, seen)) return failed(CHANGED);
  if (dir.mount_key() != parent_mount) {
    return failed(delete_check_reason(DeleteCheck::HoldsMount));
  }
  Failure failure;
  // The folder's handle is given up inside, before the folder itself is removed.
  clear_folder(std::move(dir), canonical, seen.id.volume, freed, failure, hooks);
  Result<Nothing> last = Nothing{};
  if (auto after = parent.entry_info(name, &why); !after) {
    last = failed(why.text());
  } else if (!same_item(*after, seen)) {
    last = failed(CHANGED);
  } else if (SysError err = remove_entry(parent, name, true, hooks, path)) {
    last = failed(err.text());
  }
  // The first entry that stayed tells more than the folder that then could not go.
  if (failure) return Error{failure.cause + ": " + failure.path};
  return last;
}

const char* delete_check_reason(DeleteCheck check) {
  switch (check) {
    case DeleteCheck::Allowed: return "";
    case DeleteCheck::Relative: return "not an absolute path";
    case DeleteCheck::Ambiguous: return "the name may stand for another entry";
    case DeleteCheck::Excluded: return "excluded";
    case DeleteCheck::Missing: return "not found";
    case DeleteCheck::Link: return "a link";
    case DeleteCheck::NotCanonical: return "cannot be resolved";
    case DeleteCheck::NoHome: return "no home folder";
    case DeleteCheck::OutsideRoots: return "outside the home and temporary folders";
    case DeleteCheck::HomeItself: return "the home folder or above it";
    case DeleteCheck::TempItself: return "the temporary folder or above it";
    case DeleteCheck::Protected: return "a protected folder or inside one";
    case DeleteCheck::ContainsKeptFolder: return "holds a protected or excluded folder";
    case DeleteCheck::CrossesMount: return "reached across a mount";
    case DeleteCheck::HoldsMount: return "holds a mount";
  }
  return "refused";
}

std::optional<Bytes> delete_one(const std::string& path, const Exclusions& exclusions) {
  return delete_one_with(path, exclusions, {});
}

std::optional<Bytes> delete_one_with(const std::string& path, const Exclusions& exclusions,
                                     const RemovalHooks& hooks) {
  std::string canonical;
  FileInfo seen;
  if (DeleteCheck check = check_delete(path, exclusions, canonical, seen);
      check != DeleteCheck::Allowed) {
    (void)log_error("delete refused", std::string(delete_check_reason(check)) + ": " + path);
    return std::nullopt;
  }
  if (hooks.before_remove) hooks.before_remove(path);
  Bytes freed{0};
  if (auto removed = remove_unfollowed(canonical, seen, freed, hooks); !removed) {
    (void)log_error("delete failed", removed.error());
    return std::nullopt;
  }
  return freed;
}

std::optional<Bytes> trash_one(const std::string& given, const Exclusions& exclusions) {
  return trash_one_with(given, exclusions, {});
}

std::optional<Bytes> trash_one_with(const std::string& given, const Exclusions& exclusions,
                                    const RemovalHooks& hooks) {
  std::string real;
  FileInfo seen;
  if (DeleteCheck check = check_trash(given, exclusions, real, seen);
      check != DeleteCheck::Allowed) {
    (void)log_error("trash refused", std::string(delete_check_reason(check)) + ": " + given);
    return std::nullopt;
  }
  const Bytes size = item_size(real, seen);
  if (hooks.before_move) hooks.before_move(real);
  auto failed = [&](const std::string& cause) {
    (void)log_error("trash failed", cause + ": " + real);
    return std::nullopt;
  };
  // Look again right before moving: still the item that was checked, and still no mount.
  SysError why;
  auto now = file_info(real, false, &why);
  if (!now) return failed(why.text());
  if (!same_item(*now, seen)) return failed(CHANGED);
  if (is_mounted_tree(real, *now)) return failed(delete_check_reason(DeleteCheck::HoldsMount));
  auto moved = move_path_to_trash(real);
  if (!moved) return failed(moved.error());
  record_removals(real, moved.value(), size);
  return size;
}

DeleteCounts delete_paths(const std::vector<std::string>& paths) {
  return delete_paths_with(paths, {});
}

DeleteCounts delete_paths_with(const std::vector<std::string>& paths, const RemovalHooks& hooks) {
  auto exclusions = get_exclusions();
  if (!exclusions) {
    (void)log_error("delete_paths", exclusions.error());
    return {0, Bytes{0}};
  }
  DeleteCounts counts{0, Bytes{0}};
  for (const auto& p : paths) {
    if (auto size = delete_one_with(p, exclusions.value(), hooks)) {
      ++counts.deleted;
      counts.freed = add_capped(counts.freed, *size);
    }
  }
  return counts;
}

std::uint64_t move_to_trash(const std::vector<std::string>& paths) {
  return move_to_trash_with(paths, {});
}

std::uint64_t move_to_trash_with(const std::vector<std::string>& paths, const RemovalHooks& hooks) {
  auto exclusions = get_exclusions();
  if (!exclusions) {
    (void)log_error("move_to_trash", exclusions.error());
    return 0;
  }
  std::uint64_t moved = 0;
  for (const auto& p : paths) {
    if (trash_one_with(p, exclusions.value(), hooks)) ++moved;
  }
  return moved;
}

}  // namespace tolvaris
