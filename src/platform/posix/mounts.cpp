#include "platform/mounts.h"
#include "platform/posix/stat_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tolvaris {

namespace {

constexpr std::uint64_t DEVICE_FORM = std::uint64_t{1} << 63;

std::optional<struct statx> look(int dirfd, const char* name) {
  struct statx sx {};
  int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] == 0 ? AT_EMPTY_PATH : 0);
  if (::statx(dirfd, name, flags, STATX_TYPE | STATX_INO | STATX_MNT_ID, &sx) != 0) {
    return std::nullopt;
  }
  return sx;
}

std::uint64_t key_of(const struct statx& sx) {
  if (sx.stx_mask & STATX_MNT_ID) return sx.stx_mnt_id & ~DEVICE_FORM;
  return DEVICE_FORM | static_cast<std::uint64_t>(::makedev(sx.stx_dev_major, sx.stx_dev_minor));
}

std::string parent_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// One field of /proc/self/mountinfo: blanks, tabs, line feeds and backslashes come as "\ooo".
std::string unescape_field(std::string_view s) {
  auto oct = [&](std::size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '7'; };
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && oct(i + 1) && oct(i + 2) && oct(i + 3)) {
      out.push_back(
          static_cast<char>(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) | (s[i + 3] - '0')));
      i += 3;
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

bool strictly_below(std::string_view inner, std::string_view outer) {
  while (outer.size() > 1 && outer.back() == '/') outer.remove_suffix(1);
  if (outer == "/") return inner.size() > 1 && inner[0] == '/';
  return inner.size() > outer.size() + 1 && inner.starts_with(outer) && inner[outer.size()] == '/';
}

}  // namespace

std::optional<std::uint64_t> mount_key_at(int dirfd, const char* name) {
  auto sx = look(dirfd, name);
  if (!sx) return std::nullopt;
  return key_of(*sx);
}

bool is_mount_root(const std::string& path) {
  auto sx = look(AT_FDCWD, path.c_str());
  if (!sx) return true;
  if (sx->stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) {
    return (sx->stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
  auto up = look(AT_FDCWD, parent_of(path).c_str());
  return !up || key_of(*up) != key_of(*sx);
}

bool on_mount_of(const std::string& inner, const std::string& outer) {
  auto a = look(AT_FDCWD, inner.c_str());
  auto b = look(AT_FDCWD, outer.c_str());
  return a && b && key_of(*a) == key_of(*b);
}

bool holds_mount_point(const std::string& folder) {
  std::FILE* f = std::fopen("/proc/self/mountinfo", "re");
  if (f == nullptr) return true;
  bool found = false;
  char* line = nullptr;
  std::size_t cap = 0;
  ssize_t n;
  while (!found && (n = ::getline(&line, &cap, f)) > 0) {
    // id, parent id, device, root, then the mount point.
    std::string_view rest(line, static_cast<std::size_t>(n));
    for (int skip = 0; skip < 4 && !rest.empty(); ++skip) {
      auto blank = rest.find(' ');
      rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    }
    auto end = rest.find_first_of(" \n");
    std::string point = unescape_field(rest.substr(0, end));
    found = strictly_below(point, folder);
  }
  bool ok = !std::ferror(f);
  std::free(line);
  std::fclose(f);
  return found || !ok;
}

}  // namespace tolvaris
