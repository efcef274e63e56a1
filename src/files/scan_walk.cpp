#include "files/scan_walk.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "lib/text.h"

namespace tolvaris {

namespace {

// The first index of `key` from byte `at` on (see append_walk_key).
std::uint32_t index_at(std::string_view key, std::size_t at) {
  const auto bytes = static_cast<unsigned char>(key[at]);
  std::uint32_t v = 0;
  for (std::size_t b = 1; b <= bytes && at + b < key.size(); ++b) {
    v = (v << 8) | static_cast<unsigned char>(key[at + b]);
  }
  return v;
}

}  // namespace

bool skip_scan_dir(const WalkEntry& e) {
  if (e.type != EntryType::Dir) return false;
  std::string name = lossy_utf8(e.name.empty() ? e.path : e.name);
  if (!name.empty() && name[0] == '.') return true;
  // The suffixes are ASCII and no non-ASCII letter lower-cases into one of their letters, so
  // ASCII lower-casing decides exactly as full Unicode lower-casing would.
  std::string lower = to_lower_ascii(name);
  for (std::string_view s : {".photoslibrary", ".photolibrary", ".aplibrary", ".app"}) {
    if (lower.ends_with(s)) return true;
  }
  for (std::string_view s :
       {"dist", "Pods", ".git", "build", "target", "vendor", ".cache", "Library", "DerivedData",
        "node_modules", "CloudStorage", "Mobile Documents"}) {
    if (name == s) return true;
  }
  return false;
}

void ScanRuns::note(const WalkEntry& e) {
  if (e.depth == 0) return;  // the root is no folder's entry
  if (runs_.empty() ||
      std::string_view(keys_).substr(runs_.back().key_at, runs_.back().key_len) != e.folder_key) {
    runs_.push_back(Run{static_cast<std::uint32_t>(keys_.size()),
                        static_cast<std::uint32_t>(e.folder_key.size()),
                        static_cast<std::uint32_t>(index_.size()), 0, 0});
    keys_.append(e.folder_key);
  }
  ++runs_.back().reported;
}

void ScanRuns::keep(const WalkEntry& e) {
  if (e.depth == 0) {
    root_item_ = static_cast<std::uint32_t>(index_.size());
  } else {
    ++runs_.back().items;
  }
  index_.push_back(e.index);
}

ScanOrder scan_order(const std::vector<const ScanRuns*>& shares,
                     const std::vector<std::string>& cut) {
  struct RunRef {
    std::string_view key;
    std::uint32_t share;
    const ScanRuns::Run* run;
  };
  std::vector<RunRef> runs;
  ScanOrder out;
  std::size_t total = 0;
  for (const ScanRuns* s : shares) total += s->index_.size();
  out.items.reserve(total);
  for (std::uint32_t s = 0; s < shares.size(); ++s) {
    if (shares[s]->root_item_ != ScanRuns::NONE) out.items.push_back({s, shares[s]->root_item_});
    for (const ScanRuns::Run& r : shares[s]->runs_) {
      runs.push_back({std::string_view(shares[s]->keys_).substr(r.key_at, r.key_len), s, &r});
    }
  }
  // Keys are unique within one walk.
  std::sort(runs.begin(), runs.end(),
            [](const RunRef& a, const RunRef& b) { return a.key < b.key; });

  // The folders from the root down to the current one, each with its next item. A folder's
  // items up to the entry of the sub-folder that the next run lies below come first.
  struct Open {
    const RunRef* ref;
    std::uint32_t next;
  };
  std::vector<Open> open;
  auto let_out = [&](Open& o, std::uint64_t up_to) {
    const std::vector<std::uint32_t>& index = shares[o.ref->share]->index_;
    const ScanRuns::Run& r = *o.ref->run;
    for (; o.next < r.items && index[r.first + o.next] <= up_to; ++o.next) {
      out.items.push_back({o.ref->share, r.first + o.next});
    }
  };
  constexpr std::uint64_t ALL = ~std::uint64_t{0};
  std::size_t c = 0;  // cut keys up to the current run's key
  for (const RunRef& r : runs) {
    while (c < cut.size() && cut[c] <= r.key) ++c;
    if (c > 0 && r.key.starts_with(cut[c - 1])) {
      out.dropped += r.run->reported;
      continue;
    }
    while (!open.empty() && !r.key.starts_with(open.back().ref->key)) {
      let_out(open.back(), ALL);
      open.pop_back();
    }
    if (!open.empty()) let_out(open.back(), index_at(r.key, open.back().ref->key.size()));
    open.push_back(Open{&r, 0});
  }
  while (!open.empty()) {
    let_out(open.back(), ALL);
    open.pop_back();
  }
  // Each cut folder's own entry was reported in its parent's listing.
  out.dropped += cut.size();
  return out;
}

struct ScanFolderIds::Shards {
  struct Seen {
    bool walked = false;            // under an earlier root, or settled in this one
    std::vector<std::string> keys;  // where the current root's walk met it
  };
  static constexpr std::size_t COUNT = 64;
  struct alignas(64) Shard {
    std::mutex m;
    std::unordered_map<FileId, Seen, FileIdHash> ids;
  };
  Shard shard[COUNT];
  Shard& of(const FileId& id) { return shard[FileIdHash()(id) % COUNT]; }
};

ScanFolderIds::ScanFolderIds() : shards_(std::make_unique<Shards>()) {}
ScanFolderIds::~ScanFolderIds() = default;

bool ScanFolderIds::enter(const FileInfo& folder, std::string_view key) {
  const FileId id = folder.id;
  Shards::Shard& s = shards_->of(id);
  std::lock_guard lock(s.m);
  Shards::Seen& seen = s.ids[id];
  if (seen.walked) return false;
  // An ancestor's key is met before the walk goes below it, so a loop is seen at once.
  for (const std::string& k : seen.keys) {
    if (key.starts_with(k)) return false;
  }
  seen.keys.emplace_back(key);
  return true;
}

std::vector<std::string> ScanFolderIds::settle() {
  std::vector<std::pair<std::string*, Shards::Seen*>> met;
  for (Shards::Shard& s : shards_->shard) {
    for (auto& [id, seen] : s.ids) {
      for (std::string& k : seen.keys) met.emplace_back(&k, &seen);
    }
  }
  std::sort(met.begin(), met.end(),
            [](const auto& a, const auto& b) { return *a.first < *b.first; });
  // In depth-first order: the first arrival is walked, a later one is cut with everything
  // below it, and what lies below a cut folder was never reached at all.
  std::vector<std::string> cut;
  for (auto& [key, seen] : met) {
    if (!cut.empty() && key->starts_with(cut.back())) continue;
    if (seen->walked) {
      cut.push_back(*key);
    } else {
      seen->walked = true;
    }
  }
  for (Shards::Shard& s : shards_->shard) {
    for (auto& [id, seen] : s.ids) seen.keys.clear();
  }
  return cut;
}

}  // namespace tolvaris
