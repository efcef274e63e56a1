#include "lib/walker.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace tolvaris {

namespace {

constexpr int kMaxOpenHandles = 10;

struct Child {
  std::string name;
  unsigned char d_type;
};

class Walker {
 public:
  Walker(const WalkVisitor& visit, const WalkOptions& opt) : visit_(visit), opt_(opt) {}

  bool run(const std::string& root) {
    path_ = root;
    WalkEntry e{};
    e.path = path_;
    e.name = file_name(path_);
    e.depth = 0;
    e.has_stat = ::lstat(path_.c_str(), &e.st) == 0;
    if (!e.has_stat) return true;  // a missing root reports nothing
    e.type = type_of(e.st.st_mode);
    WalkAction a = visit_(e);
    if (a == WalkAction::Stop) return false;
    bool enter = e.type == EntryType::Dir && a != WalkAction::Skip;
    // A root that is a link to a folder is entered whatever the visitor said of the link itself.
    if (e.type == EntryType::Link && opt_.follow_root_link) {
      struct stat target;
      enter = ::stat(path_.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    }
    if (!enter || (opt_.max_depth >= 0 && opt_.max_depth < 1)) return true;
    int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    return descend(fd, 1);
  }

 private:
  static EntryType type_of(mode_t m) {
    if (S_ISLNK(m)) return EntryType::Link;
    if (S_ISDIR(m)) return EntryType::Dir;
    if (S_ISREG(m)) return EntryType::File;
    return EntryType::Other;
  }

  // Reads the folder behind `fd` whole, then visits its children. `fd` is owned.
  bool descend(int fd, int depth) {
    std::vector<Child> children;
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
      ::close(fd);
      return true;
    }
    while (dirent* de = ::readdir(d)) {
      const char* n = de->d_name;
      if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
      children.push_back(Child{n, de->d_type});
    }
    // Deep folders give their handle back and reach their children by full path instead.
    int dirfd = -1;
    if (open_handles_ < kMaxOpenHandles) {
      dirfd = ::dup(::dirfd(d));
      if (dirfd >= 0) ++open_handles_;
    }
    ::closedir(d);

    bool go_on = true;
    size_t base_len = path_.size();
    for (const Child& c : children) {
      path_.resize(base_len);
      if (path_.empty() || path_.back() != '/') path_.push_back('/');
      path_ += c.name;
      WalkEntry e{};
      e.path = path_;
      e.name = std::string_view(path_).substr(path_.size() - c.name.size());
      e.depth = depth;
      e.has_stat = (dirfd >= 0 ? ::fstatat(dirfd, c.name.c_str(), &e.st, AT_SYMLINK_NOFOLLOW)
                               : ::lstat(path_.c_str(), &e.st)) == 0;
      if (e.has_stat) {
        e.type = type_of(e.st.st_mode);
      } else if (errno == ENOENT) {
        continue;  // vanished since the listing
      } else {
        e.type = c.d_type == DT_DIR   ? EntryType::Dir
                 : c.d_type == DT_LNK ? EntryType::Link
                 : c.d_type == DT_REG ? EntryType::File
                                      : EntryType::Other;
      }
      WalkAction a = visit_(e);
      if (a == WalkAction::Stop) {
        go_on = false;
        break;
      }
      if (a == WalkAction::Skip || e.type != EntryType::Dir) continue;
      if (opt_.max_depth >= 0 && depth + 1 > opt_.max_depth) continue;
      int child = dirfd >= 0 ? ::openat(dirfd, c.name.c_str(),
                                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                             : ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) continue;
      if (!descend(child, depth + 1)) {
        go_on = false;
        break;
      }
    }
    path_.resize(base_len);
    if (dirfd >= 0) {
      ::close(dirfd);
      --open_handles_;
    }
    return go_on;
  }

  const WalkVisitor& visit_;
  const WalkOptions& opt_;
  std::string path_;
  int open_handles_ = 0;
};

}  // namespace

bool walk(const std::string& root, const WalkVisitor& visit, const WalkOptions& options) {
  Walker w(visit, options);
  return w.run(root);
}

std::string_view file_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto p = path.rfind('/');
  if (p == std::string_view::npos) return path;
  return path.substr(p + 1);
}

std::string join_path(std::string_view base, std::string_view name) {
  std::string out(base);
  if (out.empty() || out.back() != '/') out.push_back('/');
  out += name;
  return out;
}

}  // namespace tolvaris
