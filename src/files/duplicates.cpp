#include "files/duplicates.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "cleanup/smart_care.h"
#include "files/blake3.h"
#include "files/common_dirs.h"
#include "files/parallel_for.h"
#include "files/scan_walk.h"
#include "lib/dir_size.h"
#include "lib/scan_state.h"
#include "lib/text.h"
#include "platform/env.h"
#include "platform/open_file.h"
#include "platform/paths.h"

namespace tolvaris {

namespace {

struct HashKeyHash {
  std::size_t operator()(const Hash256& h) const {
    std::size_t v;
    std::memcpy(&v, h.bytes.data(), sizeof v);
    return v;
  }
};

// The regular files that one thread of the walk found, compact: each is its folder (the path up to its name, kept
// once per folder) and its name, both in one byte buffer, with the metadata that later reads
// are checked against; about 40 bytes a file besides its name.
class FileList {
 public:
  struct File {
    std::uint64_t ino;
    Bytes size;
    std::uint64_t mtime_ns;  // seconds * 10^9 + nanoseconds, wrapping: compared only
    std::uint64_t name_at : 48;
    std::uint64_t name_len : 16;
    std::uint32_t folder;  // index into folders_
    std::uint32_t dev;     // index into devs_
  };

  // A file met at `depth` of the walk; `path` ends with `name`.
  void add(std::string_view path, std::string_view name, int depth, const FileInfo& st) {
    if (name.size() > 0xFFFF || path.size() < name.size() ||
        path.substr(path.size() - name.size()) != name) {
      name = {};
    }
    std::string_view prefix = path.substr(0, path.size() - name.size());
    File f{};
    f.ino = st.id.file;
    f.size = st.size;
    f.mtime_ns = mtime_ns(st);
    f.folder = folder_of(prefix, depth);
    f.dev = dev_index(st.id.volume);
    f.name_at = text_.size();
    f.name_len = name.size();
    text_.append(name);
    files_.push_back(f);
  }

  // Gives back what the growing buffers reserved beyond their contents.
  void shrink() {
    files_.shrink_to_fit();
    folders_.shrink_to_fit();
    text_.shrink_to_fit();
  }

  std::size_t size() const { return files_.size(); }
  const File& operator[](std::uint32_t i) const { return files_[i]; }

  // The path exactly as the walk reported it.
  std::string path(std::uint32_t i) const {
    const File& f = files_[i];
    const auto& [at, len] = folders_[f.folder];
    std::string out;
    out.reserve(len + f.name_len);
    out.append(text_, at, len);
    out.append(text_, f.name_at, f.name_len);
    return out;
  }

  FileId id(std::uint32_t i) const { return FileId{devs_[files_[i].dev], files_[i].ino}; }

  // Still the regular file that the walk saw: same identity, length and change time.
  bool unchanged(const FileInfo& st, std::uint32_t i) const {
    const File& f = files_[i];
    return st.type == EntryType::File && st.id.volume == devs_[f.dev] && st.id.file == f.ino &&
           st.size == f.size && mtime_ns(st) == f.mtime_ns;
  }

 private:
  static std::uint64_t mtime_ns(const FileInfo& st) {
    return static_cast<std::uint64_t>(st.modified.sec) * 1'000'000'000u + st.modified.nsec;
  }

  // A walk gives a folder's files at one depth, between the entries of its sub-folders, so the
  // last folder seen at each depth is nearly always the one asked for.
  std::uint32_t folder_of(std::string_view prefix, int depth) {
    auto d = static_cast<std::size_t>(std::max(depth, 0));
    if (d >= recent_.size()) recent_.resize(d + 1, NONE);
    std::uint32_t& slot = recent_[d];
    if (slot != NONE) {
      const auto& [at, len] = folders_[slot];
      if (std::string_view(text_).substr(at, len) == prefix) return slot;
    }
    slot = static_cast<std::uint32_t>(folders_.size());
    folders_.emplace_back(text_.size(), static_cast<std::uint32_t>(prefix.size()));
    text_.append(prefix);
    return slot;
  }

  std::uint32_t dev_index(std::uint64_t dev) {
    for (std::uint32_t i = 0; i < devs_.size(); ++i) {
      if (devs_[i] == dev) return i;
    }
    devs_.push_back(dev);
    return static_cast<std::uint32_t>(devs_.size() - 1);
  }

  static constexpr std::uint32_t NONE = 0xFFFFFFFFu;
  std::vector<File> files_;
  std::vector<std::pair<std::uint64_t, std::uint32_t>>
      folders_;                        // prefix offset and length in text_
  std::vector<std::uint32_t> recent_;  // last folder at each depth
  std::vector<std::uint64_t> devs_;
  std::string text_;
};

// The files of every root in walk order: the lists that the walk's threads filled, and the
// order of their files.
class WalkedFiles {
 public:
  void take(std::vector<FileList>& lists, std::vector<ScanOrder::Item>& order) {
    const auto first = static_cast<std::uint32_t>(lists_.size());
    for (FileList& l : lists) {
      l.shrink();
      lists_.push_back(std::move(l));
    }
    for (ScanOrder::Item& i : order) i.share += first;
    if (order_.empty()) {
      order_ = std::move(order);
    } else {
      order_.insert(order_.end(), order.begin(), order.end());
    }
  }

  std::size_t size() const { return order_.size(); }
  const FileList::File& operator[](std::uint32_t i) const { return list(i)[order_[i].item]; }
  std::string path(std::uint32_t i) const { return list(i).path(order_[i].item); }
  FileId id(std::uint32_t i) const { return list(i).id(order_[i].item); }
  bool unchanged(const FileInfo& st, std::uint32_t i) const {
    return list(i).unchanged(st, order_[i].item);
  }

 private:
  const FileList& list(std::uint32_t i) const { return lists_[order_[i].share]; }
  std::vector<FileList> lists_;
  std::vector<ScanOrder::Item> order_;
};

// Candidate indices, in walk order.
using Group = std::vector<std::uint32_t>;

// The largest single read of the hashing stages.
constexpr std::size_t READ_BUF = 1 << 20;

// Feeds bytes [offset, offset + len) to the hasher, reading on after short reads; false when
// the file ends early or a read fails.
bool hash_span(const OpenFile& fd, Bytes offset, Bytes len, std::vector<char>& buf, Blake3& h) {
  while (len > Bytes{0}) {
    std::size_t want = static_cast<std::size_t>(std::min(len, Bytes{buf.size()}).count());
    auto n = fd.read_at(buf.data(), want, offset.count());
    if (!n || *n == 0) return false;
    h.update(buf.data(), *n);
    offset += Bytes{*n};
    len -= Bytes{*n};
  }
  return true;
}

// Splits every group by its members' keys (a member without a key is left out). Members keep
// walk order; new groups follow the order of their first members; groups below two are dropped.
// `keys` holds one entry per member, groups laid end to end.
std::vector<Group> regroup(const std::vector<Group>& groups,
                           const std::vector<std::optional<Hash256>>& keys) {
  std::vector<Group> out;
  std::size_t k = 0;
  std::unordered_map<Hash256, std::size_t, HashKeyHash> index;
  std::vector<std::pair<Hash256, Group>> parts;
  for (const Group& g : groups) {
    parts.clear();
    index.clear();
    for (std::uint32_t member : g) {
      const auto& key = keys[k++];
      if (!key) continue;
      std::size_t at = parts.size();
      if (g.size() <= 8) {
        for (std::size_t p = 0; p < parts.size(); ++p) {
          if (parts[p].first == *key) at = p;
        }
      } else {
        at = index.try_emplace(*key, parts.size()).first->second;
      }
      if (at == parts.size()) parts.emplace_back(*key, Group{});
      parts[at].second.push_back(member);
    }
    for (auto& [key, part] : parts) {
      if (part.size() >= 2) out.push_back(std::move(part));
    }
  }
  return out;
}

class DuplicateSearch {
 public:
  DuplicateSearch(unsigned workers, const DuplicateHooks& hooks)
      : workers_(workers), hooks_(hooks) {}

  std::vector<DuplicateGroup> run(const std::vector<std::string>& roots) {
    if (!walk_roots(roots)) return {};
    std::vector<Group> by_size = group_by_size();
    std::vector<Group> by_head = group_by_head_hash(by_size);
    if (cancelled_) return {};
    std::vector<Group> done, longer;
    for (Group& g : by_head) {
      (files_[g[0]].size <= Bytes(DUP_PARTIAL_BYTES) ? done : longer).push_back(std::move(g));
    }
    std::vector<Group> by_tail = group_by_tail_hash(longer);
    if (cancelled_) return {};
    std::vector<Group> by_full = group_by_full_hash(by_tail);
    if (cancelled_) return {};
    for (Group& g : by_full) done.push_back(std::move(g));
    return answer(done);
  }

 private:
  // Spans of the whole-file stage: the first covers most files in one read; later ones grow
  // so that large files that differ early stop being read early.
  static constexpr Bytes FIRST_SPAN{4 << 20};
  static constexpr Bytes MAX_SPAN{256 << 20};

  // Each thread lists its share of the folders into a list of its own; the lists are kept as
  // they are, read through the walk order.
  bool walk_roots(const std::vector<std::string>& roots) {
    ScanWalk walked = walk_scan_roots_parallel<FileList>(
        roots,
        [](const WalkEntry& e, FileList& files, ScanRuns& runs) {
          if (scan_cancelled()) return false;
          count_scanned();
          // Only regular files are candidates; devices, FIFOs and sockets are never opened.
          if (e.type == EntryType::File && e.info.size > Bytes{0}) {
            files.add(e.path, e.name, e.depth, e.info);
            runs.keep(e);
          }
          return true;
        },
        [&](std::vector<FileList>& lists, std::vector<ScanOrder::Item>& order) {
          files_.take(lists, order);
        });
    // Entries below a folder met twice were counted before the second arrival was known.
    SCAN_DONE.fetch_sub(walked.dropped, std::memory_order_relaxed);
    return walked.finished;
  }

  // Lengths shared by two or more files, shortest first. Sorting (length, walk position) pairs
  // costs 16 bytes a file, far less than a table of lists, and keeps each group in walk order.
  std::vector<Group> group_by_size() {
    std::vector<std::pair<Bytes, std::uint32_t>> by_len(files_.size());
    for (std::uint32_t i = 0; i < files_.size(); ++i) by_len[i] = {files_[i].size, i};
    std::sort(by_len.begin(), by_len.end());
    std::vector<Group> groups;
    for (std::size_t a = 0, b = 0; a < by_len.size(); a = b) {
      while (b < by_len.size() && by_len[b].first == by_len[a].first) ++b;
      if (b - a < 2) continue;
      Group& g = groups.emplace_back();
      g.reserve(b - a);
      for (std::size_t k = a; k < b; ++k) g.push_back(by_len[k].second);
    }
    return groups;
  }

  // One read of up to 16 KiB per file; for files no longer than that it is the whole
  // comparison.
  std::vector<Group> group_by_head_hash(const std::vector<Group>& groups) {
    return hash_stage(groups, true, [&](std::uint32_t idx, std::vector<char>& buf) {
      Blake3 h;
      const Bytes len = std::min(files_[idx].size, Bytes(DUP_PARTIAL_BYTES));
      return hash_range(idx, Bytes{0}, len, ReadPattern::Pieces, buf, h);
    });
  }

  // Large files that share their head are first compared by their last 16 KiB, one small read,
  // so files that differ only towards the end are not read whole.
  std::vector<Group> group_by_tail_hash(const std::vector<Group>& groups) {
    std::vector<Group> small, large;
    for (const Group& g : groups) (files_[g[0]].size > FIRST_SPAN ? large : small).push_back(g);
    std::vector<Group> out =
        hash_stage(large, true, [&](std::uint32_t idx, std::vector<char>& buf) {
          Blake3 h;
          const Bytes len = Bytes(DUP_PARTIAL_BYTES);
          return hash_range(idx, files_[idx].size - len, len, ReadPattern::Pieces, buf, h);
        });
    for (Group& g : small) out.push_back(std::move(g));
    return out;
  }

  // The whole file through BLAKE3, group by group in rounds of growing spans: after each round
  // the digest of the bytes so far splits the group, and a file left alone is read no further.
  // After the last round the key is the digest of the whole file.
  std::vector<Group> group_by_full_hash(std::vector<Group> groups) {
    std::vector<std::unique_ptr<Blake3>> state(files_.size());
    std::vector<Group> finished;
    Bytes offset{0}, span = FIRST_SPAN;
    bool first_round = true;
    while (!groups.empty() && !cancelled_) {
      // Files above the first span were counted by the tail stage; the rest on this first read.
      std::vector<bool> count_now(groups.size(), false);
      for (std::size_t g = 0; g < groups.size(); ++g) {
        count_now[g] = first_round && files_[groups[g][0]].size <= FIRST_SPAN;
      }
      std::vector<Group> next =
          hash_stage_per_group(groups, count_now, [&](std::uint32_t idx, std::vector<char>& buf) {
            const Bytes size = files_[idx].size;
            if (!state[idx]) state[idx] = std::make_unique<Blake3>();
            const Bytes len = std::min(span, size - offset);
            auto key = hash_range(idx, offset, len, ReadPattern::Whole, buf, *state[idx]);
            if (!key || offset + len >= size) state[idx].reset();
            return key;
          });
      first_round = false;
      offset += span;
      span = std::min(span * 4, MAX_SPAN);
      groups.clear();
      for (Group& g : next) {
        if (files_[g[0]].size <= offset) {
          finished.push_back(std::move(g));
        } else {
          groups.push_back(std::move(g));
        }
      }
      // Files dropped from every group no longer need their hasher.
      if (!groups.empty()) {
        std::vector<bool> live(files_.size(), false);
        for (const Group& g : groups) {
          for (auto i : g) live[i] = true;
        }
        for (std::size_t i = 0; i < state.size(); ++i) {
          if (state[i] && !live[i]) state[i].reset();
        }
      }
    }
    return finished;
  }

  // The one step of every hashing stage: bytes [offset, offset + len) of candidate `i` fed to
  // `h`, and the digest so far. The file is opened only while it is still the regular file the
  // walk saw (non-blocking, so a FIFO or device put in its place cannot hang the reader before
  // the check), and looked at again after the read, so the bytes read are its bytes: a file that
  // changed meanwhile is no duplicate of anything and answers none. `reads` sizes the read-ahead:
  // a head or tail read brings in only its own bytes, a whole-file read streams.
  std::optional<Hash256> hash_range(std::uint32_t i, Bytes offset, Bytes len, ReadPattern reads,
                                    std::vector<char>& buf, Blake3& h) const {
    if (hooks_.before_open) hooks_.before_open(files_.path(i));
    OpenFile fd = OpenFile::open(files_.path(i), false, reads);
    if (!fd) return std::nullopt;
    auto st = fd.info();
    if (!st || !files_.unchanged(*st, i)) return std::nullopt;
    if (hooks_.after_open) hooks_.after_open(files_.path(i));
    // Grown only: a larger buffer reads the same, since every read stays within `len`.
    const auto want = static_cast<std::size_t>(std::min(Bytes{READ_BUF}, len).count());
    if (buf.size() < want) buf.resize(want);
    if (!hash_span(fd, offset, len, buf, h)) return std::nullopt;
    if (hooks_.after_read) hooks_.after_read(files_.path(i));
    st = fd.info();
    if (!st || !files_.unchanged(*st, i)) return std::nullopt;
    return h.digest();
  }

  // A hashing stage over every member of every group; each (device, inode) is read once and its
  // key shared by its other paths. Progress and the cancel check come before each open.
  template <class Hash>
  std::vector<Group> hash_stage(const std::vector<Group>& groups, bool count, const Hash& hash) {
    std::vector<bool> count_now(groups.size(), count);
    return hash_stage_per_group(groups, count_now, hash);
  }

  template <class Hash>
  std::vector<Group> hash_stage_per_group(const std::vector<Group>& groups,
                                          const std::vector<bool>& count_now, const Hash& hash) {
    std::vector<std::uint32_t> members;
    std::vector<bool> counts;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      members.insert(members.end(), groups[g].begin(), groups[g].end());
      counts.insert(counts.end(), groups[g].size(), count_now[g]);
    }
    // The first member of each (device, inode) reads; the others take its key. Found by
    // sorting positions, a few bytes a member where a hash table would take tens.
    std::vector<std::uint32_t> reader(members.size());
    std::vector<std::uint32_t> paths_of(members.size(), 0);
    std::vector<std::uint32_t> jobs;
    {
      std::vector<std::uint32_t> by_id(members.size());
      for (std::uint32_t j = 0; j < members.size(); ++j) by_id[j] = j;
      auto id_of = [&](std::uint32_t j) {
        FileId f = files_.id(members[j]);
        return std::tuple(f.volume, f.file, j);
      };
      std::sort(by_id.begin(), by_id.end(),
                [&](std::uint32_t a, std::uint32_t b) { return id_of(a) < id_of(b); });
      for (std::size_t k = 0; k < by_id.size(); ++k) {
        std::uint32_t j = by_id[k];
        bool fresh = k == 0 || !(files_.id(members[by_id[k - 1]]) == files_.id(members[j]));
        reader[j] = fresh ? j : reader[by_id[k - 1]];
        if (fresh) jobs.push_back(j);
        if (counts[j]) ++paths_of[reader[j]];
      }
    }
    // Read in walk order, which keeps neighbouring files of a folder together on disk.
    std::sort(jobs.begin(), jobs.end(),
              [&](std::uint32_t a, std::uint32_t b) { return members[a] < members[b]; });
    std::vector<std::optional<Hash256>> keys(members.size());
    std::vector<std::vector<char>> bufs(workers_);
    parallel_for(jobs.size(), workers_, [&](unsigned w, std::size_t i) {
      std::uint32_t j = jobs[i];
      if (cancelled_.load(std::memory_order_relaxed) || scan_cancelled()) {
        cancelled_.store(true, std::memory_order_relaxed);
        return;
      }
      SCAN_DONE.fetch_add(paths_of[j], std::memory_order_relaxed);
      keys[j] = hash(members[j], bufs[w]);
    });
    if (cancelled_) return {};
    for (std::size_t j = 0; j < members.size(); ++j) {
      if (reader[j] != j) keys[j] = keys[reader[j]];
    }
    return regroup(groups, keys);
  }

  std::vector<DuplicateGroup> answer(const std::vector<Group>& groups) {
    std::vector<const Group*> order;
    for (const Group& g : groups) order.push_back(&g);
    auto wasted = [&](const Group* g) { return files_[g->front()].size * (g->size() - 1); };
    // Most wasted first; ties by the walk position of the first file, so answers are stable.
    std::sort(order.begin(), order.end(), [&](const Group* a, const Group* b) {
      Bytes wa = wasted(a), wb = wasted(b);
      return wa != wb ? wa > wb : a->front() < b->front();
    });
    std::vector<DuplicateGroup> out;
    out.reserve(order.size());
    for (const Group* g : order) {
      DuplicateGroup d;
      d.size = files_[g->front()].size;
      d.wasted = wasted(g);
      for (auto i : *g) {
        std::string p = files_.path(i);
        d.files.push_back(FileItem{lossy_utf8(p), lossy_utf8(file_name(p)), d.size});
      }
      out.push_back(std::move(d));
    }
    return out;
  }

  unsigned workers_;
  const DuplicateHooks& hooks_;
  WalkedFiles files_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace

std::vector<DuplicateGroup> find_duplicate_groups(const std::vector<std::string>& roots) {
  return find_duplicate_groups_with(roots, {});
}

std::vector<DuplicateGroup> find_duplicate_groups_with(const std::vector<std::string>& roots,
                                                       const DuplicateHooks& hooks) {
  DuplicateSearch search(scan_workers(), hooks);
  return search.run(roots);
}

Result<std::vector<DuplicateGroup>> find_duplicates(const std::string& path) {
  if (file_kind(path, true) == FileKind::Missing) return Error{"Path not found: " + path};
  return find_duplicate_groups({path});
}

Result<GroupScan> scan_personal_duplicates() {
  auto home = home_dir();
  if (!home) return Error{"Couldn't locate your home folder."};
  auto roots = existing_home_dirs(*home, PERSONAL_DIRS);
  if (roots.paths.empty()) return Error{"No standard personal folders were found."};
  return GroupScan{roots.label, find_duplicate_groups(roots.paths)};
}

}  // namespace tolvaris
