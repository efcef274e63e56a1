// The cleanup history (~/.tolvaris/cleanups.json, oldest first) and the removal history
// (~/.tolvaris/removals.json, newest first). Each holds at most HISTORY_LIMIT entries. Every
// read-modify-write holds the file's DataFileLock, so writers in other processes (and threads)
// never lose one another's entries; the save_ functions expect their caller to hold it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/quantity.h"
#include "base/result.h"

namespace tolvaris {

// The counts of a restore from the Recycle Bin; written as [restored, failed].
struct RestoreCounts {
  std::uint64_t restored{};
  std::uint64_t failed{};
  static constexpr bool as_array = true;
  static constexpr void fields(auto& r, auto&& f) {
    f("restored", r.restored);
    f("failed", r.failed);
  }
  bool operator==(const RestoreCounts&) const = default;
};

struct RemovalView {
  std::string original;
  std::string trashed;
  std::string name;
  Bytes size{};
  UnixSeconds ts{};
  bool recoverable{false};
  std::string reason;
  static constexpr void fields(auto& r, auto&& f) {
    f("original", r.original);
    f("trashed", r.trashed);
    f("name", r.name);
    f("size", r.size);
    f("ts", r.ts);
    f("recoverable", r.recoverable);
    f("reason", r.reason);
  }
};

struct CleanupEvent {
  UnixSeconds ts{};
  Bytes bytes{};
  static constexpr void fields(auto& r, auto&& f) {
    f("ts", r.ts);
    f("bytes", r.bytes);
  }
};

struct RemovalEntry {
  std::string original;
  std::string trashed;
  std::string name;
  Bytes size{};
  UnixSeconds ts{};
  static constexpr void fields(auto& r, auto&& f) {
    f("original", r.original);
    f("trashed", r.trashed);
    f("name", r.name);
    f("size", r.size);
    f("ts", r.ts);
  }
};

inline constexpr std::size_t HISTORY_LIMIT = 500;

std::optional<std::string> cleanups_path();
std::optional<std::string> removals_path();

// A history file's text as a list; anything malformed (see the .cpp) reads as empty.
std::vector<CleanupEvent> parse_cleanups(const std::string& text);
std::vector<RemovalEntry> parse_removals(const std::string& text);

// The cleanup history, oldest first; empty when missing or malformed.
std::vector<CleanupEvent> cleanup_history();
void save_cleanups(const std::vector<CleanupEvent>& events);
// Appends {now, bytes} and keeps the newest 500.
Nothing record_cleanup(Bytes bytes);

std::vector<RemovalEntry> load_removals();
void save_removals(const std::vector<RemovalEntry>& entries);

// Test seam for the steps of writing a history that rarely fail: keeping an unreadable file
// aside, and the replacing write. Empty members do the real step.
struct HistoryHooks {
  std::function<Result<std::string>(const std::string& path)> keep_aside;
  std::function<Result<Nothing>(const std::string& path, const std::string& text)> write;
};
void save_cleanups_with(const std::vector<CleanupEvent>& events, const HistoryHooks& hooks);
void save_removals_with(const std::vector<RemovalEntry>& entries, const HistoryHooks& hooks);
// Records one move to the Recycle Bin; nothing when the move reported no location.
void record_removals(const std::string& original, const std::string& trashed, Bytes size);
// The entries whose item is still in the Recycle Bin, newest first; the others are dropped
// from the file.
std::vector<RemovalView> recent_removals();
// Puts the listed items back.
RestoreCounts restore_removals(const std::vector<std::string>& trashed);
Nothing clear_removals();

}  // namespace tolvaris
