#include "cleanup/removal.h"

#include <cerrno>
#include <dirent.h>
#include <system_error>
#include <fcntl.h>
#include <unistd.h>

#include "cleanup/histories.h"
#include "lib/data_dir.h"
#include "lib/dir_size.h"
#include "lib/scan_state.h"
#include "lib/unique_fd.h"
#include "lib/walker.h"
#include "platform/env.h"
#include "platform/mounts.h"
#include "platform/paths.h"
#include "platform/trash.h"

namespace tolvaris {

namespace {

bool same_item(const struct stat& a, const struct stat& b) {
  return (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT) && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// The system's text for an error number.
std::string cause_of(int err) { return std::system_category().message(err); }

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

// unlinkat through the test seam: 0, or the error number of the failure.
int unlink_entry(int dir, const std::string& name, int flags, const RemovalHooks& hooks,
                 const std::function<std::string()>& path) {
  if (hooks.fail_unlink) {
    if (int err = hooks.fail_unlink(path())) return err;
  }
  return ::unlinkat(dir, name.c_str(), flags) == 0 ? 0 : errno;
}

// The names in a folder, "." and ".." left out; 0, or the error number when it cannot be read
// to the end.
int list_names(int dir, std::vector<std::string>& names) {
  int copy = ::dup(dir);
  if (copy < 0) return errno;
  DIR* d = ::fdopendir(copy);
  if (d == nullptr) {
    int err = errno;
    ::close(copy);
    return err;
  }
  errno = 0;
  while (dirent* de = ::readdir(d)) {
    const char* n = de->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    names.emplace_back(n);
  }
  int err = errno;
  ::closedir(d);
  return err;
}

// Bytes a removed entry gave back, as the sizing counts them: files, never folders or links.
Bytes entry_bytes(const struct stat& st) {
  return S_ISLNK(st.st_mode) ? Bytes{0} : stat_length(st);
}

// Empties the folder behind `top` without following links; links are removed as links. Stays
// on the folder's own mount: a folder inside on another one is left alone. Works relative to
// one open handle at a time, so a tree deeper than any path limit or handle limit still goes:
// a folder is left through ".." only after checking that it leads back to the folder it was
// entered from. Adds the lengths of the files removed to `freed`; notes in `failure` the first
// entry that stayed (named below `top_path`, the folder's path) and its cause.
void clear_folder(int top, const std::string& top_path, dev_t dev, Bytes& freed, Failure& failure,
                  const RemovalHooks& hooks) {
  struct Level {
    ino_t ino;
    std::vector<std::string> names;
    std::size_t next = 0;
  };
  std::vector<Level> stack;
  // The path of `name` in the folder being worked in; built only when it is needed.
  auto path_of = [&](const std::string& name) {
    std::string p = top_path;
    for (std::size_t i = 0; i + 1 < stack.size(); ++i) {
      p += "/" + stack[i].names[stack[i].next - 1];
    }
    return p + "/" + name;
  };
  UniqueFd cur(::dup(top));
  struct stat st;
  if (!cur || ::fstat(cur.get(), &st) != 0) return failure.note(top_path, cause_of(errno));
  const auto mount = mount_key_at(cur.get(), "");
  if (!mount) return failure.note(top_path, "its mount cannot be told");
  stack.push_back(Level{st.st_ino, {}});
  if (int err = list_names(cur.get(), stack[0].names)) return failure.note(top_path, cause_of(err));
  for (;;) {
    Level& level = stack.back();
    if (level.next == level.names.size()) {
      if (stack.size() == 1) return;
      stack.pop_back();
      const std::string name = stack.back().names[stack.back().next - 1];
      UniqueFd up(::openat(cur.get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      struct stat back;
      // Moved elsewhere meanwhile: ".." is no longer ours to work in.
      if (!up || ::fstat(up.get(), &back) != 0 || back.st_dev != dev ||
          back.st_ino != stack.back().ino) {
        return failure.note(path_of(name), "moved while it was emptied");
      }
      cur = std::move(up);
      if (int err =
              unlink_entry(cur.get(), name, AT_REMOVEDIR, hooks, [&] { return path_of(name); })) {
        failure.note(path_of(name), cause_of(err));
      }
      continue;
    }
    const std::string name = level.names[level.next++];
    if (::fstatat(cur.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) failure.note(path_of(name), cause_of(errno));
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      if (int err = unlink_entry(cur.get(), name, 0, hooks, [&] { return path_of(name); });
          err == 0) {
        freed = add_capped(freed, entry_bytes(st));
        if (!S_ISLNK(st.st_mode)) count_scanned();
      } else if (err != ENOENT) {
        failure.note(path_of(name), cause_of(err));
      }
      continue;
    }
    if (st.st_dev != dev) {  // a mount point: not ours to empty
      failure.note(path_of(name), MOUNT_INSIDE);
      continue;
    }
    UniqueFd sub(
        ::openat(cur.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!sub) {
      int err = errno;
      // Turned into a link (or a file) since the look: remove that entry itself.
      if (err == ELOOP || err == ENOTDIR) {
        err = unlink_entry(cur.get(), name, 0, hooks, [&] { return path_of(name); });
      }
      if (err != 0) failure.note(path_of(name), cause_of(err));
      continue;
    }
    struct stat now;
    Level inner{st.st_ino, {}};
    // Checked on the opened handle: a bind mount keeps the device number, not the mount.
    if (::fstat(sub.get(), &now) != 0 || now.st_dev != dev || now.st_ino != st.st_ino) {
      failure.note(path_of(name), CHANGED);
      continue;
    }
    if (mount_key_at(sub.get(), "") != mount) {
      failure.note(path_of(name), MOUNT_INSIDE);
      continue;
    }
    if (int err = list_names(sub.get(), inner.names)) {
      failure.note(path_of(name), cause_of(err));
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
bool is_mounted_tree(const std::string& real, const struct stat& st) {
  return is_mount_root(real) || (S_ISDIR(st.st_mode) && holds_mount_point(real));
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

// The home folder, its protected sub-folders and the excluded folders are not moved away
// whole, nor is anything holding one; what lies inside them may go.
bool is_or_holds_kept_folder(const std::string& real, const Exclusions& exclusions) {
  if (auto home = home_root()) {
    if (path_within(*home, real)) return true;
    for (const char* name : PROTECTED_DIRS) {
      std::string dir = join_path(*home, name);
      if (path_within(dir, real) || path_within(canonical_or_same(dir), real)) return true;
    }
  }
  for (const auto& entry : exclusions) {
    if (!entry.empty() && path_within(canonical_or_same(entry), real)) return true;
  }
  return false;
}

// The checks deleting and moving share, on the entry `path` names: absolute, unambiguous, not
// excluded, there and no link, and resolvable; on Allowed, `canonical` and `seen` describe it.
DeleteCheck check_entry(const std::string& path, const Exclusions& exclusions,
                        std::string& canonical, struct stat& seen) {
  if (path.empty() || path[0] != '/') return DeleteCheck::Relative;
  if (may_name_another_entry(path)) return DeleteCheck::Ambiguous;
  const std::string entry = named_entry(path);
  if (is_excluded(entry, exclusions)) return DeleteCheck::Excluded;
  if (::lstat(entry.c_str(), &seen) != 0) return DeleteCheck::Missing;
  if (S_ISLNK(seen.st_mode)) return DeleteCheck::Link;
  auto c = canonical_path(entry);
  if (!c) return DeleteCheck::NotCanonical;
  canonical = *c;
  return DeleteCheck::Allowed;
}

}  // namespace

// The trash facility tidies "a/link/../b" to "a/b" by text, so it is handed where the entry
// really is.
DeleteCheck check_trash(const std::string& given, const Exclusions& exclusions, std::string& real,
                        struct stat& seen) {
  if (DeleteCheck check = check_entry(given, exclusions, real, seen);
      check != DeleteCheck::Allowed) {
    return check;
  }
  if (is_or_holds_kept_folder(real, exclusions)) return DeleteCheck::ContainsKeptFolder;
  if (is_mounted_tree(real, seen)) return DeleteCheck::HoldsMount;
  if (crosses_mount_from_roots(real, home_root(), temp_root())) return DeleteCheck::CrossesMount;
  return DeleteCheck::Allowed;
}

Bytes removal_size(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Bytes{0};
  return item_size(path, st);
}

DeleteCheck check_delete(const std::string& path, const Exclusions& exclusions,
                         std::string& canonical, struct stat& seen) {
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
  for (const char* name : PROTECTED_DIRS) {
    std::string dir = join_path(*home, name);
    std::string real = canonical_or_same(dir);
    if (path_within(canonical, dir) || path_within(canonical, real)) return DeleteCheck::Protected;
    if (path_within(dir, canonical) || path_within(real, canonical)) {
      return DeleteCheck::ContainsKeptFolder;
    }
  }
  for (const auto& entry : exclusions) {
    if (!entry.empty() && path_within(canonical_or_same(entry), canonical)) {
      return DeleteCheck::ContainsKeptFolder;
    }
  }
  if (crosses_mount_from_roots(canonical, home, temp)) return DeleteCheck::CrossesMount;
  if (S_ISDIR(seen.st_mode) && holds_mount_point(canonical)) return DeleteCheck::HoldsMount;
  return DeleteCheck::Allowed;
}

Result<Nothing> remove_unfollowed(const std::string& canonical, const struct stat& seen,
                                  Bytes& freed, const RemovalHooks& hooks) {
  auto failed = [&](const std::string& cause) { return Error{cause + ": " + canonical}; };
  auto parts = path_components(canonical);
  if (parts.size() < 2 || parts[0] != "/") return failed("not a removable path");
  std::string name(parts.back());
  if (name == "..") return failed("not a removable path");
  UniqueFd parent(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (std::size_t i = 1; i + 1 < parts.size() && parent; ++i) {
    std::string part(parts[i]);
    parent = UniqueFd(
        ::openat(parent.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (!parent) return failed(cause_of(errno));

  // Look again right before destroying: still the same item, by type, device and inode.
  struct stat now;
  if (::fstatat(parent.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    return failed(cause_of(errno));
  }
  if (!same_item(now, seen)) return failed(CHANGED);
  // A mount placed on the item meanwhile: its tree is not ours.
  const auto parent_mount = mount_key_at(parent.get(), "");
  if (!parent_mount || mount_key_at(parent.get(), name.c_str()) != parent_mount) {
    return failed(delete_check_reason(DeleteCheck::HoldsMount));
  }
  auto path = [&] { return canonical; };
  if (!S_ISDIR(now.st_mode)) {
    if (int err = unlink_entry(parent.get(), name, 0, hooks, path)) return failed(cause_of(err));
    freed = add_capped(freed, entry_bytes(now));
    return Nothing{};
  }

  UniqueFd dir(
      ::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) return failed(cause_of(errno));
  if (::fstat(dir.get(), &now) != 0 || !same_item(now, seen)) return failed(CHANGED);
  if (mount_key_at(dir.get(), "") != parent_mount) {
    return failed(delete_check_reason(DeleteCheck::HoldsMount));
  }
  Failure failure;
  clear_folder(dir.get(), canonical, seen.st_dev, freed, failure, hooks);
  dir.reset();
  Result<Nothing> last = Nothing{};
  if (::fstatat(parent.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    last = failed(cause_of(errno));
  } else if (!same_item(now, seen)) {
    last = failed(CHANGED);
  } else if (int err = unlink_entry(parent.get(), name, AT_REMOVEDIR, hooks, path)) {
    last = failed(cause_of(err));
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

std::optional<Bytes> delete_one(const std::string& path, const Exclusions& exclusions,
                                const RemovalHooks& hooks) {
  std::string canonical;
  struct stat seen;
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

std::optional<Bytes> trash_one(const std::string& given, const Exclusions& exclusions,
                               const RemovalHooks& hooks) {
  std::string real;
  struct stat seen;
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
  struct stat now;
  if (::lstat(real.c_str(), &now) != 0) return failed(cause_of(errno));
  if (!same_item(now, seen)) return failed(CHANGED);
  if (is_mounted_tree(real, now)) return failed(delete_check_reason(DeleteCheck::HoldsMount));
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
    if (auto size = delete_one(p, exclusions.value(), hooks)) {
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
    if (trash_one(p, exclusions.value(), hooks)) ++moved;
  }
  return moved;
}

}  // namespace tolvaris
