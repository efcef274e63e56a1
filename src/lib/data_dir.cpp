#include "lib/data_dir.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/text.h"
#include "platform/data_files.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace tolvaris {

std::optional<std::string> app_data_dir() {
  auto home = home_dir();
  if (!home) return std::nullopt;
  return join_path(*home, ".tolvaris");
}

Result<std::optional<std::string>> read_data_file(const std::string& path) {
  return read_regular_file(path);
}

std::optional<std::string> read_file(const std::string& path) {
  auto r = read_data_file(path);
  if (!r) return std::nullopt;
  return std::move(r).value();
}

Result<Nothing> write_file_atomic(const std::string& path, const std::string& content) {
  return write_file_atomic_with(path, content, {});
}

Result<Nothing> write_file_atomic_with(const std::string& path, const std::string& content,
                                       const DataFileHooks& hooks) {
  if (auto made = make_folders(parent_path(path).value_or("")); !made) return Error{made.error()};
  // A unique name beside the target, so two writers never share a temporary file; locked by
  // the writer until the close, so the start-up sweep leaves it alone.
  auto made = ReplacementFile::create(path + ".tmp.");
  if (!made) return Error{made.error()};
  ReplacementFile tmp = std::move(made).value();
  auto w = tmp.write(content);
  if (w.ok()) w = tmp.flush();
  if (w.ok() && hooks.before_rename) hooks.before_rename(tmp.path());
  tmp.close();
  if (w.ok()) w = rename_over(tmp.path(), path);
  if (!w.ok()) (void)remove_file(tmp.path());
  return w;
}

namespace {

// "<name>.tmp." and the six letters or digits that ReplacementFile puts after its prefix.
bool is_write_litter(std::string_view entry, std::string_view name) {
  constexpr std::string_view MID = ".tmp.";
  if (entry.size() != name.size() + MID.size() + 6) return false;
  if (!entry.starts_with(name) || entry.substr(name.size(), MID.size()) != MID) return false;
  for (char c : entry.substr(name.size() + MID.size())) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

void remove_write_litter(const std::string& dir, std::span<const char* const> names) {
  remove_write_litter_with(dir, names, {});
}

void remove_write_litter_with(const std::string& dir, std::span<const char* const> names,
                              const DataFileHooks& hooks) {
  auto folder = DataFolder::open(dir);
  if (!folder) return;
  std::vector<std::string> litter;
  for (const auto& entry : folder->names()) {
    for (const char* name : names) {
      if (is_write_litter(entry, name)) litter.push_back(entry);
    }
  }
  const std::time_t now = std::time(nullptr);
  for (const auto& entry : litter) {
    auto held = folder->hold(entry);
    if (!held) continue;
    // A writer locks its file right after making it, so a young file may still be unlocked.
    bool stale = held->regular() && now - held->modified_secs() >= WRITE_LITTER_MIN_AGE_SECS &&
                 held->try_lock();
    if (stale && hooks.after_judged) hooks.after_judged(join_path(dir, entry));
    // Still the file looked at under that name.
    if (stale && folder->still_names(entry, *held)) folder->remove(entry);
  }
}

Result<DataFileLock> DataFileLock::take(const std::string& data_file) {
  if (auto made = make_folders(parent_path(data_file).value_or("")); !made)
    return Error{made.error()};
  const std::string path = data_file + ".lock";
  auto lock = FileLock::take(path);
  if (!lock) return Error{path + ": " + lock.error()};
  return DataFileLock(std::move(lock).value());
}

namespace {

// The UTC moment as "YYYYMMDD-HHMMSS", from the standard library's calendar (gmtime_r is POSIX's).
std::string utc_stamp(std::time_t t) {
  using namespace std::chrono;
  const auto at = floor<seconds>(system_clock::from_time_t(t));
  const auto day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss time{at - day};
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02u%02u-%02d%02d%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return stamp;
}

}  // namespace

Result<std::string> keep_aside(const std::string& path) {
  const std::string base = path + ".unreadable-" + utc_stamp(std::time(nullptr));
  for (int n = 0; n < 100; ++n) {
    std::string aside = n == 0 ? base : base + "-" + std::to_string(n);
    // Never replaces an earlier copy kept aside.
    auto moved = rename_no_replace(path, aside);
    if (!moved) return Error{moved.error()};
    if (moved.value()) return aside;
  }
  return Error{"no free name beside it"};
}

Result<Nothing> log_error(const std::string& context, const std::string& message) {
  auto home = home_dir();
  if (!home) return Error{"No home directory"};
  const std::string dir = join_path(join_path(*home, ".tolvaris"), "logs");
  if (auto made = make_folders(dir); !made) return Error{made.error()};
  std::string entry = std::string("[v") + APP_VERSION + "] [" + cut_chars(context, 60) + "] " +
                      cut_chars(message, 2000) + "\n";
  // Checked like the other data files: a FIFO or device put there must never hold the caller
  // (the event loop) in open or write.
  return append_to_regular_file(join_path(dir, "errors.log"), entry);
}

}  // namespace tolvaris
