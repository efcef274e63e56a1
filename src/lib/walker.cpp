#include "lib/walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

namespace tolvaris {

namespace {

constexpr int kMaxOpenHandles = 10;

EntryType type_of(mode_t m) {
  if (S_ISLNK(m)) return EntryType::Link;
  if (S_ISDIR(m)) return EntryType::Dir;
  if (S_ISREG(m)) return EntryType::File;
  return EntryType::Other;
}

EntryType type_of_dirent(unsigned char d_type) {
  return d_type == DT_DIR   ? EntryType::Dir
         : d_type == DT_LNK ? EntryType::Link
         : d_type == DT_REG ? EntryType::File
                            : EntryType::Other;
}

bool is_dot_or_dotdot(const char* n) {
  return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0));
}

// The next record of the listing behind `fd`, read in chunks into `buf`; null at the end or on
// an error.
const dirent64* next_dirent(int fd, char* buf, std::size_t cap, long& len, long& pos) {
  if (pos >= len) {
    ssize_t n;
    do {
      n = ::getdents64(fd, buf, cap);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      len = pos = 0;
      return nullptr;
    }
    len = n;
    pos = 0;
  }
  auto* de = reinterpret_cast<const dirent64*>(buf + pos);
  pos += de->d_reclen;
  return de;
}

// A folder below `dirfd`, never through a link (none of the path's components may be one),
// and with `same_mount` never across a mount point.
int open_dir_at(int dirfd, const char* rel, bool same_mount) {
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | (same_mount ? RESOLVE_NO_XDEV : 0);
  long fd;
  do {
    fd = ::syscall(SYS_openat2, dirfd, rel, &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
  int old = ::openat(dirfd, rel, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat from, to;
  // Without openat2 only another device shows a mount.
  if (old >= 0 && same_mount &&
      (::fstat(dirfd, &from) != 0 || ::fstat(old, &to) != 0 || from.st_dev != to.st_dev)) {
    ::close(old);
    errno = EXDEV;
    return -1;
  }
  return old;
}

// A folder `len` bytes of `rel` below `anchor`. A path past PATH_MAX is opened piece by piece,
// each piece shorter than PATH_MAX, holding two handles at most.
int open_below(int anchor, const char* rel, std::size_t len, bool same_mount) {
  if (len < PATH_MAX) return open_dir_at(anchor, rel, same_mount);
  int fd = anchor;
  std::string piece;
  std::size_t at = 0;
  while (at < len) {
    std::size_t end = len;
    if (len - at >= PATH_MAX) {
      std::string_view window(rel + at, PATH_MAX - 1);
      std::size_t slash = window.rfind('/');
      if (slash == std::string_view::npos || slash == 0) {
        if (fd != anchor) ::close(fd);
        errno = ENAMETOOLONG;
        return -1;
      }
      end = at + slash;
    }
    piece.assign(rel + at, end - at);
    int next = open_dir_at(fd, piece.c_str(), same_mount);
    if (fd != anchor) ::close(fd);
    if (next < 0) return -1;
    fd = next;
    at = end + 1;
  }
  return fd;
}

struct Child {
  std::string name;
  unsigned char d_type;
  int stat_errno;  // deep folders only: their entries are read while the folder is open
  struct stat st;
};

class Walker {
 public:
  Walker(const WalkVisitor& visit, const WalkOptions& opt) : visit_(visit), opt_(opt) {}

  bool run(const std::string& root) {
    path_ = root;
    WalkEntry e{};
    if (!walk_detail::read_root(path_, e)) return true;  // a missing root reports nothing
    WalkAction a = visit_(e);
    if (a == WalkAction::Stop) return false;
    if (!walk_detail::root_enters(root, e, a, opt_)) return true;
    int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    return descend(fd, 1);
  }

 private:
  // Reads the folder behind `fd` whole, then visits its children. `fd` is owned. The first
  // levels keep their handle for their children; deeper ones read their entries' metadata
  // before giving the handle back, and their sub-folders are opened below the deepest handle.
  bool descend(int fd, int depth) {
    std::vector<Child> children;
    {
      long len = 0, pos = 0;
      while (const dirent64* de = next_dirent(fd, buf_, sizeof buf_, len, pos)) {
        if (is_dot_or_dotdot(de->d_name)) continue;
        children.push_back(Child{de->d_name, de->d_type, 0, {}});
      }
    }
    const bool keep = open_handles_ < kMaxOpenHandles;
    int dirfd = -1;
    const int outer_anchor = anchor_fd_;
    const std::size_t outer_anchor_len = anchor_len_;
    if (keep) {
      dirfd = fd;
      ++open_handles_;
      anchor_fd_ = fd;
      anchor_len_ = path_.size();
    } else {
      for (Child& c : children) {
        c.stat_errno = ::fstatat(fd, c.name.c_str(), &c.st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
      }
      ::close(fd);
    }

    bool go_on = true;
    std::size_t base_len = path_.size();
    for (Child& c : children) {
      path_.resize(base_len);
      if (path_.empty() || path_.back() != '/') path_.push_back('/');
      path_ += c.name;
      WalkEntry e{};
      e.path = path_;
      e.name = std::string_view(path_).substr(path_.size() - c.name.size());
      e.depth = depth;
      int err = 0;
      if (dirfd >= 0) {
        err = ::fstatat(dirfd, c.name.c_str(), &e.st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
      } else {
        err = c.stat_errno;
        e.st = c.st;
      }
      e.has_stat = err == 0;
      if (e.has_stat) {
        e.type = type_of(e.st.st_mode);
      } else if (err == ENOENT) {
        continue;  // vanished since the listing
      } else {
        e.type = type_of_dirent(c.d_type);
      }
      WalkAction a = visit_(e);
      if (a == WalkAction::Stop) {
        go_on = false;
        break;
      }
      if (a == WalkAction::Skip || e.type != EntryType::Dir) continue;
      if (opt_.max_depth >= 0 && depth + 1 > opt_.max_depth) continue;
      int child = -1;
      if (dirfd >= 0) {
        child = open_dir_at(dirfd, c.name.c_str(), opt_.same_mount);
      } else {
        std::size_t rel = anchor_len_ + (path_[anchor_len_] == '/' ? 1 : 0);
        child = open_below(anchor_fd_, path_.c_str() + rel, path_.size() - rel, opt_.same_mount);
      }
      if (child < 0) continue;
      if (!descend(child, depth + 1)) {
        go_on = false;
        break;
      }
    }
    path_.resize(base_len);
    if (keep) {
      ::close(dirfd);
      --open_handles_;
      anchor_fd_ = outer_anchor;
      anchor_len_ = outer_anchor_len;
    }
    return go_on;
  }

  const WalkVisitor& visit_;
  const WalkOptions& opt_;
  std::string path_;
  int open_handles_ = 0;
  int anchor_fd_ = -1;          // the deepest folder with a handle
  std::size_t anchor_len_ = 0;  // the length of its path in path_
  alignas(8) char buf_[32768];
};

}  // namespace

namespace walk_detail {

// The process-wide pool of folder tasks. Its threads start on first use and live as long as
// the process; they are never joined, so the pool is deliberately never destroyed. Besides the
// scan-state atomics it is the back end's one piece of global state: one pool sized to the
// cores serves every walk at once instead of a set of threads per call.
class Pool {
 public:
  static Pool& get() {
    static Pool* pool = new Pool(thread_count());
    return *pool;
  }

  unsigned threads() const { return threads_; }

  // Runs `job` from `root` to its end; the calling thread lists folders of this job (and of no
  // other) while it waits, so it never depends on a free pool thread.
  void run(Job& job, FolderTask root) {
    const unsigned slot = threads_;
    std::unique_lock lock(m_);
    job.pending_.push_back(std::move(root));
    for (;;) {
      if (job.stopped()) drop_pending(job);
      if (!job.pending_.empty()) {
        FolderTask t = take(job);
        lock.unlock();
        execute(job, t, slot);
        lock.lock();
        --job.running_;
        continue;
      }
      if (job.running_ == 0) break;
      job.idle_.wait(lock);
    }
  }

  // Queues `tasks` (emptied) so that the first of them is listed first.
  void push(Job& job, std::vector<FolderTask>& tasks) {
    std::size_t n = tasks.size();
    {
      std::lock_guard lock(m_);
      for (auto it = tasks.rbegin(); it != tasks.rend(); ++it)
        job.pending_.push_back(std::move(*it));
      if (!in_ready(job)) ready_.push_back(&job);
    }
    tasks.clear();
    if (n >= threads_) {
      work_.notify_all();
    } else {
      for (std::size_t i = 0; i < n; ++i) work_.notify_one();
    }
    job.idle_.notify_one();  // the caller helps too
  }

  void fail(Job& job, std::exception_ptr e) {
    std::lock_guard lock(m_);
    if (!job.error_) job.error_ = std::move(e);
    job.stop();
  }

 private:
  explicit Pool(unsigned n) : threads_(n) {
    for (unsigned i = 0; i < n; ++i) std::thread([this, i] { worker(i); }).detach();
  }

  static unsigned thread_count() {
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 4 : n;
  }

  void worker(unsigned slot) {
    std::unique_lock lock(m_);
    for (;;) {
      work_.wait(lock, [&] { return !ready_.empty(); });
      Job& job = *ready_[next_++ % ready_.size()];
      if (job.stopped()) {
        drop_pending(job);
        continue;
      }
      FolderTask t = take(job);
      lock.unlock();
      execute(job, t, slot);
      lock.lock();
      // The caller may return as soon as it sees the job idle: after this the job is not
      // touched again, and the notification is sent while the lock is still held.
      if (--job.running_ == 0 && job.pending_.empty()) job.idle_.notify_all();
    }
  }

  bool in_ready(const Job& job) const {
    for (const Job* j : ready_) {
      if (j == &job) return true;
    }
    return false;
  }

  void unready(const Job& job) {
    for (std::size_t i = 0; i < ready_.size(); ++i) {
      if (ready_[i] == &job) {
        ready_[i] = ready_.back();
        ready_.pop_back();
        return;
      }
    }
  }

  FolderTask take(Job& job) {
    FolderTask t = std::move(job.pending_.back());
    job.pending_.pop_back();
    if (job.pending_.empty()) unready(job);
    ++job.running_;
    return t;
  }

  void drop_pending(Job& job) {
    job.pending_.clear();
    unready(job);
    if (job.running_ == 0) job.idle_.notify_all();
  }

  void execute(Job& job, FolderTask& t, unsigned slot) {
    if (job.stopped()) return;
    try {
      job.run_folder(t, slot);
    } catch (...) {
      fail(job, std::current_exception());
    }
  }

  const unsigned threads_;
  std::mutex m_;
  std::condition_variable work_;
  std::vector<Job*> ready_;  // jobs with tasks to hand out
  std::size_t next_ = 0;     // round robin over them
};

unsigned pool_threads() { return Pool::get().threads(); }

void Job::run(const std::string& root) {
  Pool& pool = Pool::get();
  root_fd_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd_ < 0) return;
  pool.run(*this, FolderTask{root, static_cast<std::uint32_t>(root.size()), 1, std::string()});
  ::close(root_fd_);
  root_fd_ = -1;
  if (error_) std::rethrow_exception(error_);
}

FolderCursor::FolderCursor(Job& job, FolderTask& task) : job_(job), task_(task) {
  const std::size_t rel_len = task.path.size() - task.rel_at;
  fd_ = rel_len == 0 ? job.root_fd()
                     : open_below(job.root_fd(), task.path.c_str() + task.rel_at, rel_len,
                                  job.options().same_mount);
  name_buf_.reserve(task.path.size() + 64);
  name_buf_ = task.path;
  if (name_buf_.empty() || name_buf_.back() != '/') name_buf_.push_back('/');
  base_len_ = name_buf_.size();
}

FolderCursor::~FolderCursor() {
  if (fd_ >= 0 && fd_ != job_.root_fd()) ::close(fd_);
  flush();
}

bool FolderCursor::next(WalkEntry& e) {
  if (fd_ < 0) return false;
  while (!job_.stopped()) {
    const dirent64* de = next_dirent(fd_, buf_, sizeof buf_, len_, pos_);
    if (de == nullptr) return false;
    const char* n = de->d_name;
    if (is_dot_or_dotdot(n)) continue;
    const std::uint32_t index = index_++;
    std::size_t nlen = std::strlen(n);
    name_buf_.resize(base_len_);
    name_buf_.append(n, nlen);
    e.has_stat = ::fstatat(fd_, n, &e.st, AT_SYMLINK_NOFOLLOW) == 0;
    if (e.has_stat) {
      e.type = type_of(e.st.st_mode);
    } else if (errno == ENOENT) {
      continue;  // vanished since the listing
    } else {
      e.type = type_of_dirent(de->d_type);
    }
    e.path = name_buf_;
    e.name = std::string_view(name_buf_).substr(base_len_);
    e.depth = task_.depth;
    e.folder_key = task_.key;
    e.index = index;
    return true;
  }
  return false;
}

void FolderCursor::enter(const WalkEntry& e) {
  const int max_depth = job_.options().max_depth;
  if (max_depth >= 0 && e.depth + 1 > max_depth) return;
  FolderTask t;
  t.path.assign(e.path);
  // Children of the root start the path below it; deeper folders share their parent's start.
  t.rel_at =
      task_.rel_at >= task_.path.size() ? static_cast<std::uint32_t>(base_len_) : task_.rel_at;
  t.depth = e.depth + 1;
  t.key.reserve(task_.key.size() + 5);
  t.key = task_.key;
  append_walk_key(t.key, e.index);
  children_.push_back(std::move(t));
  if (children_.size() >= 64) flush();
}

void FolderCursor::flush() {
  if (children_.empty() || job_.stopped()) return;
  Pool::get().push(job_, children_);
}

bool read_root(const std::string& root, WalkEntry& e) {
  e.path = root;
  e.name = file_name(root);
  e.depth = 0;
  e.has_stat = ::lstat(root.c_str(), &e.st) == 0;
  if (!e.has_stat) return false;
  e.type = type_of(e.st.st_mode);
  return true;
}

bool root_enters(const std::string& root, const WalkEntry& e, WalkAction a, const WalkOptions& o) {
  bool enter = e.type == EntryType::Dir && a != WalkAction::Skip;
  // A root that is a link to a folder is entered whatever the visitor said of the link itself.
  if (e.type == EntryType::Link && o.follow_root_link) {
    enter = is_dir_followed(root);
  }
  return enter && !(o.max_depth >= 0 && o.max_depth < 1);
}

}  // namespace walk_detail

bool walk(const std::string& root, const WalkVisitor& visit, const WalkOptions& options) {
  Walker w(visit, options);
  return w.run(root);
}

void list_folder(const std::string& folder, const std::function<void(const WalkEntry&)>& each) {
  WalkOptions one_level;
  one_level.max_depth = 1;
  walk(
      folder,
      [&](const WalkEntry& e) {
        if (e.depth == 0) return WalkAction::Continue;
        each(e);
        return WalkAction::Skip;
      },
      one_level);
}

// Each index is its byte count (1 to 4) and then its bytes, most significant first: shorter
// numbers sort first, and no key is a prefix of a sibling's.
void append_walk_key(std::string& out, std::uint32_t index) {
  int bytes = index < (1u << 8) ? 1 : index < (1u << 16) ? 2 : index < (1u << 24) ? 3 : 4;
  out.push_back(static_cast<char>(bytes));
  for (int b = bytes - 1; b >= 0; --b) out.push_back(static_cast<char>((index >> (8 * b)) & 0xFF));
}

std::string walk_key(const WalkEntry& e) {
  std::string out;
  if (e.depth == 0) return out;
  out.reserve(e.folder_key.size() + 5);
  out.assign(e.folder_key);
  append_walk_key(out, e.index);
  return out;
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

bool exists_followed(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool is_dir_followed(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace tolvaris
