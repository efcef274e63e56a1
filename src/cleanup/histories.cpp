#include "cleanup/histories.h"

#include <cstdio>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "lib/data_dir.h"
#include "lib/json.h"
#include "lib/json_read.h"
#include "lib/scan_state.h"
#include "lib/walker.h"
#include "platform/data_files.h"
#include "platform/paths.h"

namespace tolvaris {

namespace {

using nlohmann::json;

// The file's lock for one read-modify-write; none (logged) when there is no data folder or the
// lock cannot be taken, and then nothing is written.
std::optional<DataFileLock> lock_history(const std::optional<std::string>& file) {
  if (!file) return std::nullopt;
  auto lock = DataFileLock::take(*file);
  if (!lock) {
    (void)log_error("history",
                    *file + " could not be locked (" + lock.error() + "); left unchanged");
    return std::nullopt;
  }
  return std::move(lock).value();
}

// The whole text as one JSON value. A byte-order mark, trailing text, invalid UTF-8 and a field
// given twice in one element object all make it unreadable; other keys may repeat, they are
// skipped anyway.
std::optional<json> parse_history_json(const std::string& text,
                                       std::span<const std::string_view> fields) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) return std::nullopt;
  // Only the element objects (directly inside the top array) are records.
  JsonRead read = read_json(text, {.max_depth = 0, .once_depth = 1, .once_keys = fields});
  if (read.value.is_discarded()) return std::nullopt;
  return std::move(read.value);
}

bool read_value(const json& v, std::uint64_t& out) {
  if (v.is_number_unsigned()) {
    out = v.get<std::uint64_t>();
    return true;
  }
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
    out = static_cast<std::uint64_t>(v.get<std::int64_t>());
    return true;
  }
  return false;
}

template <class Tag>
bool read_value(const json& v, Quantity<Tag>& out) {
  std::uint64_t n = 0;
  if (!read_value(v, n)) return false;
  out = Quantity<Tag>(n);
  return true;
}

bool read_value(const json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

// The element's field values in record order: the object's named fields (all required,
// other keys skipped) or an array of exactly that many values.
std::optional<std::vector<const json*>> fields_of(const json& e,
                                                  std::span<const std::string_view> names) {
  std::vector<const json*> out;
  if (e.is_object()) {
    for (std::string_view n : names) {
      auto it = e.find(std::string(n));
      if (it == e.end()) return std::nullopt;
      out.push_back(&*it);
    }
    return out;
  }
  if (e.is_array() && e.size() == names.size()) {
    for (const auto& v : e) out.push_back(&v);
    return out;
  }
  return std::nullopt;
}

// Fills the record's members from its field values, in the order of its field list.
template <JsonRecord R>
bool read_record(const std::vector<const json*>& values, R& r) {
  std::size_t next = 0;
  bool ok = true;
  R::fields(r, [&](const auto& key, auto& member) {
    if constexpr (is_written_key<decltype(key)>) {
      ok = ok && read_value(*values[next++], member);
    }
  });
  return ok;
}

// The list, or none when the text is not a well-formed history of R.
template <JsonRecord R>
std::optional<std::vector<R>> try_parse_list(const std::string& text) {
  static constexpr auto keys = json_keys<R>();
  auto j = parse_history_json(text, keys);
  if (!j || !j->is_array()) return std::nullopt;
  std::vector<R> out;
  out.reserve(j->size());
  for (const auto& e : *j) {
    R rec;
    auto f = fields_of(e, keys);
    if (!f || !read_record(*f, rec)) return std::nullopt;
    out.push_back(std::move(rec));
  }
  return out;
}

std::optional<std::vector<CleanupEvent>> try_parse_cleanups(const std::string& text) {
  return try_parse_list<CleanupEvent>(text);
}

std::optional<std::vector<RemovalEntry>> try_parse_removals(const std::string& text) {
  return try_parse_list<RemovalEntry>(text);
}

// Why the file at `path` is not a readable history; none when it is one or is missing.
template <class Parse>
std::optional<std::string> broken_history(const std::string& path, Parse parse) {
  auto read = read_data_file(path);
  if (!read) return read.error();
  if (read.value() && !parse(*read.value())) return std::string("not a well-formed history");
  return std::nullopt;
}

// A history that cannot be read is never overwritten: it is kept aside first, and when that
// fails nothing is written.
template <class T, class Parse>
void save_list(const std::optional<std::string>& file, const std::vector<T>& list, Parse parse,
               const HistoryHooks& hooks) {
  if (!file) return;
  if (auto why = broken_history(*file, parse)) {
    auto aside = hooks.keep_aside ? hooks.keep_aside(*file) : keep_aside(*file);
    if (!aside) {
      (void)log_error("history", *file + " could not be read (" + *why + ") nor kept aside (" +
                                     aside.error() + "); left unchanged");
      return;
    }
    (void)log_error("history", *file + " could not be read (" + *why + "); kept as " +
                                   aside.value() + ", a fresh history is started");
  }
  const std::string text = to_json_text(list);
  auto written = hooks.write ? hooks.write(*file, text) : write_file_atomic(*file, text);
  // The command still answers as the history's callers expect; the log keeps the reason.
  if (!written) {
    (void)log_error("history", *file + " could not be written (" + written.error() + ")");
  }
}

bool exists_here(const std::string& path) {
  return !path.empty() && file_info(path, false).has_value();
}

std::vector<CleanupEvent> read_cleanups() {
  auto file = cleanups_path();
  if (!file) return {};
  auto text = read_file(*file);
  return text ? parse_cleanups(*text) : std::vector<CleanupEvent>{};
}

}  // namespace

std::vector<CleanupEvent> parse_cleanups(const std::string& text) {
  return try_parse_cleanups(text).value_or(std::vector<CleanupEvent>{});
}

std::vector<RemovalEntry> parse_removals(const std::string& text) {
  return try_parse_removals(text).value_or(std::vector<RemovalEntry>{});
}

std::optional<std::string> cleanups_path() {
  auto dir = app_data_dir();
  if (!dir) return std::nullopt;
  return join_path(*dir, "cleanups.json");
}

std::optional<std::string> removals_path() {
  auto dir = app_data_dir();
  if (!dir) return std::nullopt;
  return join_path(*dir, "removals.json");
}

std::vector<CleanupEvent> cleanup_history() { return read_cleanups(); }

void save_cleanups(const std::vector<CleanupEvent>& events) { save_cleanups_with(events, {}); }

void save_cleanups_with(const std::vector<CleanupEvent>& events, const HistoryHooks& hooks) {
  save_list(cleanups_path(), events, try_parse_cleanups, hooks);
}

Nothing record_cleanup(Bytes bytes) {
  auto lock = lock_history(cleanups_path());
  if (!lock) return {};
  auto events = read_cleanups();
  events.push_back({now_unix_seconds(), bytes});
  if (events.size() > HISTORY_LIMIT) {
    events.erase(events.begin(), events.end() - static_cast<std::ptrdiff_t>(HISTORY_LIMIT));
  }
  save_cleanups(events);
  return {};
}

std::vector<RemovalEntry> load_removals() {
  auto file = removals_path();
  if (!file) return {};
  auto text = read_file(*file);
  return text ? parse_removals(*text) : std::vector<RemovalEntry>{};
}

void save_removals(const std::vector<RemovalEntry>& entries) { save_removals_with(entries, {}); }

void save_removals_with(const std::vector<RemovalEntry>& entries, const HistoryHooks& hooks) {
  save_list(removals_path(), entries, try_parse_removals, hooks);
}

void record_removals(const std::string& original, const std::string& trashed, Bytes size) {
  if (trashed.empty()) return;
  auto lock = lock_history(removals_path());
  if (!lock) return;
  auto entries = load_removals();
  entries.insert(entries.begin(), RemovalEntry{original, trashed, std::string(file_name(original)),
                                               size, now_unix_seconds()});
  if (entries.size() > HISTORY_LIMIT) entries.resize(HISTORY_LIMIT);
  save_removals(entries);
}

std::vector<RemovalView> recent_removals() {
  auto lock = lock_history(removals_path());
  auto entries = load_removals();
  std::vector<RemovalEntry> kept;
  std::vector<RemovalView> views;
  for (auto& e : entries) {
    if (!exists_here(e.trashed)) continue;
    bool taken = exists_here(e.original);
    views.push_back({e.original, e.trashed, e.name, e.size, e.ts, !taken,
                     taken ? "A file already exists at the original location" : ""});
    kept.push_back(std::move(e));
  }
  if (lock) save_removals(kept);
  return views;
}

RestoreCounts restore_removals(const std::vector<std::string>& trashed) {
  std::unordered_set<std::string> wanted(trashed.begin(), trashed.end());
  auto lock = lock_history(removals_path());
  auto entries = load_removals();
  std::vector<RemovalEntry> left;
  std::uint64_t restored = 0, failed = 0;
  if (!lock) {
    // Nothing is moved back that the history could not then forget.
    for (const auto& e : entries) failed += wanted.count(e.trashed);
    return {0, failed};
  }
  for (auto& e : entries) {
    if (!wanted.count(e.trashed)) {
      left.push_back(std::move(e));
      continue;
    }
    bool back = false;
    if (exists_here(e.trashed) && !exists_here(e.original)) {
      back = make_folders(parent_path(e.original).value_or("")).ok() &&
             rename_over(e.trashed, e.original).ok();
    }
    if (back) {
      ++restored;
    } else {
      ++failed;
      left.push_back(std::move(e));
    }
  }
  save_removals(left);
  return {restored, failed};
}

Nothing clear_removals() {
  auto lock = lock_history(removals_path());
  if (lock) save_removals({});
  return {};
}

}  // namespace tolvaris
