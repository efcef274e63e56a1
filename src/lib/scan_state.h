// The process-wide scan state shared by every scan, and the page's real-time watch switch.
// These five atomics are the only global state of the back end.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/quantity.h"
#include "base/result.h"

namespace tolvaris {

struct ScanProgress {
  std::uint64_t done{};
  std::uint64_t total{};
  Milliseconds elapsed_ms{};
  static constexpr void fields(auto& r, auto&& f) {
    f("done", r.done);
    f("total", r.total);
    f("elapsed_ms", r.elapsed_ms);
  }
};

extern std::atomic<std::uint64_t> SCAN_DONE;
extern std::atomic<std::uint64_t> SCAN_TOTAL;
extern std::atomic<std::uint64_t> SCAN_STARTED_MS;  // ms since the Unix epoch
extern std::atomic<bool> SCAN_CANCELLED;
extern std::atomic<bool> REALTIME_MONITOR_ENABLED;

// Called once per entry by the counting scanners: a single relaxed atomic add.
inline void count_scanned() { SCAN_DONE.fetch_add(1, std::memory_order_relaxed); }
inline bool scan_cancelled() { return SCAN_CANCELLED.load(std::memory_order_relaxed); }

// Milliseconds since the Unix epoch; 0 when the clock stands before it.
std::uint64_t now_unix_ms();
// Whole seconds since the Unix epoch; 0 when the clock stands before it.
UnixSeconds now_unix_seconds();

Nothing begin_scan();
Nothing cancel_scan();
ScanProgress scan_progress();
bool realtime_monitor_status();
Nothing set_realtime_monitor(bool enabled);

}  // namespace tolvaris
