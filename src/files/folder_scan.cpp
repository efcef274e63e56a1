#include "files/folder_scan.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <unordered_map>

#include "files/top_files.h"
#include "lib/dir_size.h"
#include "lib/scan_state.h"
#include "lib/text.h"
#include "lib/walker.h"
#include "platform/files.h"

namespace tolvaris {

namespace {

// Unicode lower case; ASCII, nearly every extension, never leaves this function.
void lower_into(std::string_view s, std::string& out) {
  out.clear();
  bool ascii =
      std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    for (char c : s) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    return;
  }
  out = to_lower_unicode(s);
}

void extension_key_into(std::string_view name, std::string& key) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    key = NO_EXTENSION_KEY;
    return;
  }
  std::string_view ext = name.substr(dot + 1);
  if (!is_valid_utf8(ext)) {
    key = NO_EXTENSION_KEY;
    return;
  }
  lower_into(ext, key);
}

bool is_junk_extension(std::string_view key) {
  return std::find(JUNK_EXTENSIONS.begin(), JUNK_EXTENSIONS.end(), key) != JUNK_EXTENSIONS.end();
}

// Modified more than OLD_FILE_SECS before `now`, to the nanosecond; a future date is never old.
bool is_old(const FileTime& now, const FileTime& mtime) {
  __int128 age_ns = (static_cast<__int128>(now.sec) - mtime.sec) * 1000000000 +
                    (static_cast<std::int64_t>(now.nsec) - static_cast<std::int64_t>(mtime.nsec));
  return age_ns > static_cast<__int128>(OLD_FILE_SECS) * 1000000000;
}

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Totals {
  Bytes size{};
  std::uint64_t count = 0;
};

// One category while walking: exact totals, and only the largest files kept, equal sizes in
// walk order.
struct Bucket {
  Totals totals;
  RankedFiles<std::string> top{SCAN_TOP_FILES};

  void merge(Bucket&& other) {
    totals.size += other.totals.size;
    totals.count += other.totals.count;
    top.merge(std::move(other.top));
  }
  ScanCategory finish(std::string key, std::string label) {
    return ScanCategory{std::move(key), std::move(label), totals.size, totals.count, top.take()};
  }
};

using ExtensionTable = std::unordered_map<std::string, Totals, StringHash, std::equal_to<>>;

// What one walking thread gathered; the shares are added up after the walk.
struct ScanShare {
  ExtensionTable by_ext;
  Bucket junk, large, old;
  Bytes total_size{};
  std::uint64_t file_count = 0, dir_count = 0;
  std::string key;  // reused for every file
};

void add_file(ScanShare& s, const WalkEntry& e, const FileTime& now) {
  const Bytes len = e.info.size;
  extension_key_into(e.name, s.key);
  auto it = s.by_ext.find(std::string_view(s.key));
  if (it == s.by_ext.end()) it = s.by_ext.emplace(s.key, Totals{}).first;
  it->second.size += len;
  ++it->second.count;

  Bucket* hits[3];
  int n = 0;
  if (is_junk_extension(s.key)) hits[n++] = &s.junk;
  if (len >= Bytes{LARGE_FILE_MIN_BYTES}) hits[n++] = &s.large;
  if (is_old(now, e.info.modified)) hits[n++] = &s.old;
  bool wanted = false;
  for (int i = 0; i < n; ++i) {
    hits[i]->totals.size += len;
    ++hits[i]->totals.count;
    wanted = wanted || hits[i]->top.may_admit(len);
  }
  if (wanted) {
    FileItem item{lossy_utf8(e.path), lossy_utf8(e.name), len};
    std::string order = walk_key(e);
    for (int i = 0; i < n; ++i) {
      if (hits[i]->top.may_admit(len)) hits[i]->top.offer(item, order);
    }
  }
  s.total_size += len;
  ++s.file_count;
}

}  // namespace

std::string extension_key(std::string_view name) {
  std::string key;
  extension_key_into(name, key);
  return key;
}

Result<ScanResult> scan_folder(const std::string& path) {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const auto nsecs = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - secs);
  return scan_folder_at(path, FileTime{secs.count(), static_cast<std::uint32_t>(nsecs.count())});
}

Result<ScanResult> scan_folder_at(const std::string& path, const FileTime& now) {
  if (file_kind(path, true) == FileKind::Missing) return Error{"Path not found: " + path};

  auto run = walk_parallel<ScanShare>(path, [&now](const WalkEntry& e, ScanShare& s) {
    if (scan_cancelled()) return WalkAction::Stop;
    count_scanned();
    if (e.type == EntryType::Link) return WalkAction::Continue;  // never entered below the root
    if (e.type == EntryType::Dir) {
      ++s.dir_count;
      return WalkAction::Continue;
    }
    if (e.has_info) add_file(s, e, now);
    return WalkAction::Continue;
  });

  ScanResult result;
  result.root = path;
  ExtensionTable by_ext;
  Bucket junk, large, old;
  for (ScanShare& s : run.states) {
    result.total_size += s.total_size;
    result.file_count += s.file_count;
    result.dir_count += s.dir_count;
    for (auto& [ext, t] : s.by_ext) {
      Totals& sum = by_ext[ext];
      sum.size += t.size;
      sum.count += t.count;
    }
    junk.merge(std::move(s.junk));
    large.merge(std::move(s.large));
    old.merge(std::move(s.old));
  }

  result.by_type.reserve(by_ext.size());
  for (auto& [ext, t] : by_ext) result.by_type.push_back(TypeStat{ext, t.size, t.count});
  // Equal sizes have no defined order; the extension keeps the answer the same run to run.
  auto larger = [](const TypeStat& a, const TypeStat& b) {
    return a.size != b.size ? a.size > b.size : a.ext < b.ext;
  };
  if (result.by_type.size() > TYPE_STATS_TOP) {
    std::partial_sort(result.by_type.begin(), result.by_type.begin() + TYPE_STATS_TOP,
                      result.by_type.end(), larger);
    result.by_type.resize(TYPE_STATS_TOP);
  } else {
    std::sort(result.by_type.begin(), result.by_type.end(), larger);
  }

  result.categories.push_back(junk.finish("junk", "Lixo (cache, temporários, logs)"));
  result.categories.push_back(large.finish("large", "Arquivos grandes (acima de 100 MB)"));
  result.categories.push_back(old.finish("old", "Arquivos antigos (sem uso há mais de 1 ano)"));
  return result;
}

}  // namespace tolvaris
