#include "lib/walker.h"

#include <cstring>
#include <utility>

#include "lib/walk_pool.h"
#include "platform/paths.h"

namespace tolvaris {

namespace {

constexpr int MAX_OPEN_HANDLES = 10;

struct Child {
  std::string name;
  EntryType listed;
  // Deep folders only: their entries are read while the folder is open.
  std::optional<FileInfo> info;
  SysError error;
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
    Folder dir = Folder::open(path_);
    if (!dir) return true;
    return descend(std::move(dir), 1);
  }

 private:
  // Reads the folder whole, then visits its children. The first levels keep their handle for
  // their children; deeper ones read their entries' metadata before giving the handle back,
  // and their sub-folders are opened below the deepest handle.
  bool descend(Folder dir, int depth) {
    const bool keep = open_handles_ < MAX_OPEN_HANDLES;
    std::vector<Child> children;
    {
      FolderListing listing(dir, !keep);
      ListedEntry fe;
      while (listing.next(fe)) {
        children.push_back(Child{std::string(fe.name), fe.listed, fe.info, fe.info_error});
      }
    }
    // The children's paths: this folder's, the system's separator, the name.
    const std::size_t base_len = path_.size();
    end_with_separator(path_);
    const std::size_t names_at = path_.size();
    const Folder* const outer_anchor = anchor_;
    const std::size_t outer_anchor_len = anchor_len_;
    if (keep) {
      ++open_handles_;
      anchor_ = &dir;
      anchor_len_ = names_at;
    } else {
      dir = Folder();
    }

    bool go_on = true;
    for (Child& c : children) {
      path_.resize(names_at);
      path_ += c.name;
      WalkEntry e{};
      e.path = path_;
      e.name = std::string_view(path_).substr(path_.size() - c.name.size());
      e.depth = depth;
      if (keep) {
        SysError why;
        auto info = dir.entry_info(c.name, &why);
        if (!walk_detail::take_entry(std::move(info), why, c.listed, e)) continue;
      } else if (!walk_detail::take_entry(std::move(c.info), c.error, c.listed, e)) {
        continue;
      }
      WalkAction a = visit_(e);
      if (a == WalkAction::Stop) {
        go_on = false;
        break;
      }
      if (a == WalkAction::Skip || e.type != EntryType::Dir) continue;
      if (opt_.max_depth >= 0 && depth + 1 > opt_.max_depth) continue;
      Folder child;
      if (keep) {
        child = dir.open_below(c.name, opt_.same_mount);
      } else {
        child = anchor_->open_below(std::string_view(path_).substr(anchor_len_), opt_.same_mount);
      }
      if (!child) continue;
      if (!descend(std::move(child), depth + 1)) {
        go_on = false;
        break;
      }
    }
    path_.resize(base_len);
    if (keep) {
      --open_handles_;
      anchor_ = outer_anchor;
      anchor_len_ = outer_anchor_len;
    }
    return go_on;
  }

  const WalkVisitor& visit_;
  const WalkOptions& opt_;
  std::string path_;
  int open_handles_ = 0;
  const Folder* anchor_ = nullptr;  // the deepest folder with a handle
  std::size_t anchor_len_ = 0;      // where the names below it start in path_
};

Folder open_task_folder(const walk_detail::Job& job, const walk_detail::FolderTask& task) {
  const std::size_t rel_len = task.path.size() - task.rel_at;
  if (rel_len == 0) return Folder();
  return job.root_folder().open_below(std::string_view(task.path).substr(task.rel_at),
                                      job.options().same_mount);
}

}  // namespace

namespace walk_detail {

bool take_entry(std::optional<FileInfo> info, SysError error, EntryType listed, WalkEntry& e) {
  e.has_info = info.has_value();
  if (e.has_info) {
    e.info = *info;
    e.type = e.info.type;
    return true;
  }
  if (error.fault == FsFault::NotFound) return false;  // vanished since the listing
  e.info = FileInfo{};
  e.type = listed;
  return true;
}

void Job::run(const std::string& root) {
  Pool& pool = Pool::get();
  root_ = Folder::open(root);
  if (!root_) return;
  pool.run(*this, FolderTask{root, static_cast<std::uint32_t>(root.size()), 1, std::string()});
  root_ = Folder();
  if (error_) std::rethrow_exception(error_);
}

FolderCursor::FolderCursor(Job& job, FolderTask& task)
    : job_(job),
      task_(task),
      own_(open_task_folder(job, task)),
      folder_(task.path.size() == task.rel_at ? &job.root_folder() : &own_),
      listing_(*folder_, true) {
  name_buf_.reserve(task.path.size() + 64);
  name_buf_ = task.path;
  end_with_separator(name_buf_);
  base_len_ = name_buf_.size();
}

FolderCursor::~FolderCursor() { flush(); }

bool FolderCursor::next(WalkEntry& e) {
  if (!*folder_) return false;
  ListedEntry fe;
  while (!job_.stopped()) {
    if (!listing_.next(fe)) return false;
    const std::uint32_t index = index_++;
    if (!take_entry(std::move(fe.info), fe.info_error, fe.listed, e)) continue;
    name_buf_.resize(base_len_);
    name_buf_.append(fe.name);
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
  auto info = file_info(root, false);
  e.has_info = info.has_value();
  if (!e.has_info) return false;
  e.info = *info;
  e.type = e.info.type;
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

bool exists_followed(const std::string& path) { return file_info(path, true).has_value(); }

bool is_dir_followed(const std::string& path) {
  auto info = file_info(path, true);
  return info && info->type == EntryType::Dir;
}

}  // namespace tolvaris
