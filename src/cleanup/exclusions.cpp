#include "cleanup/exclusions.h"

#include <algorithm>

#include "platform/paths.h"
#include "lib/data_dir.h"
#include "lib/text.h"

namespace tolvaris {

namespace {

constexpr const char* UNSTORABLE_ENTRY =
    "This folder can't be protected: its path holds a line break or begins or ends with a blank or a tab.";
constexpr const char* NOT_UTF8_ENTRY =
    "This folder can't be protected: its path is not valid UTF-8 text.";

std::optional<std::string> exclusions_path() {
  auto dir = app_data_dir();
  if (!dir) return std::nullopt;
  return join_path(*dir, "exclusions.txt");
}

// The list's lock for one read-modify-write, honoured by every process of ours.
Result<DataFileLock> lock_exclusions() {
  auto file = exclusions_path();
  if (!file) return Error{"No home directory"};
  return DataFileLock::take(*file);
}

}  // namespace

Result<Exclusions> get_exclusions() {
  Exclusions out;
  auto file = exclusions_path();
  if (!file) return out;
  auto read = read_data_file(*file);
  std::string why;
  if (!read) {
    why = read.error();
  } else if (read.value() && !is_valid_utf8(*read.value())) {
    why = "not valid UTF-8 text";
  }
  // Read as empty, a broken list would switch every protection off.
  if (!why.empty()) return Error{"The exclusion list " + *file + " could not be read: " + why};
  if (!read.value()) return out;
  for (auto line : split(*read.value(), '\n')) {
    auto t = trim(line);
    if (!t.empty()) out.emplace_back(t);
  }
  return out;
}

Result<Nothing> save_exclusions(const Exclusions& list) {
  auto file = exclusions_path();
  if (!file) return Error{"No home directory"};
  std::string text;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) text.push_back('\n');
    text += list[i];
  }
  return write_file_atomic(*file, text);
}

Result<Exclusions> add_exclusion(const std::string& path) {
  auto lock = lock_exclusions();
  if (!lock) return Error{lock.error()};
  auto loaded = get_exclusions();
  if (!loaded) return Error{loaded.error()};
  Exclusions list = std::move(loaded).value();
  std::string p = path;
  while (!p.empty() && p.back() == '/') p.pop_back();
  // One entry a line, trimmed when read: such an entry would read back as another folder.
  if (!p.empty() && (p.find('\n') != std::string::npos || trim(p) != p)) {
    return Error{UNSTORABLE_ENTRY};
  }
  // The list is read as UTF-8 and fails closed otherwise: such an entry would stop every
  // removal and exclusion change until the file is mended by hand.
  if (!is_valid_utf8(p)) return Error{NOT_UTF8_ENTRY};
  if (!p.empty() && std::find(list.begin(), list.end(), p) == list.end()) list.push_back(p);
  auto saved = save_exclusions(list);
  if (!saved) return Error{saved.error()};
  return list;
}

Result<Exclusions> remove_exclusion(const std::string& path) {
  auto lock = lock_exclusions();
  if (!lock) return Error{lock.error()};
  auto loaded = get_exclusions();
  if (!loaded) return Error{loaded.error()};
  Exclusions list = std::move(loaded).value();
  std::erase(list, path);
  auto saved = save_exclusions(list);
  if (!saved) return Error{saved.error()};
  return list;
}

bool is_excluded(const std::string& path, const Exclusions& list) {
  std::string p = canonical_or_same(path);
  for (const auto& entry : list) {
    if (entry.empty()) continue;
    if (path_within(p, canonical_or_same(entry))) return true;
  }
  return false;
}

}  // namespace tolvaris
