#include "lib/scan_state.h"

#include <chrono>

namespace tolvaris {

std::atomic<std::uint64_t> SCAN_DONE{0};
std::atomic<std::uint64_t> SCAN_TOTAL{0};
std::atomic<std::uint64_t> SCAN_STARTED_MS{0};
std::atomic<bool> SCAN_CANCELLED{false};
std::atomic<bool> REALTIME_MONITOR_ENABLED{false};

std::uint64_t now_unix_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

UnixSeconds now_unix_seconds() { return UnixSeconds{now_unix_ms() / 1000}; }

Nothing begin_scan() {
  SCAN_DONE.store(0, std::memory_order_relaxed);
  SCAN_TOTAL.store(0, std::memory_order_relaxed);
  SCAN_STARTED_MS.store(now_unix_ms(), std::memory_order_relaxed);
  SCAN_CANCELLED.store(false, std::memory_order_relaxed);
  return {};
}

Nothing cancel_scan() {
  SCAN_CANCELLED.store(true, std::memory_order_relaxed);
  return {};
}

ScanProgress scan_progress() {
  std::uint64_t started = SCAN_STARTED_MS.load(std::memory_order_relaxed);
  std::uint64_t done = SCAN_DONE.load(std::memory_order_relaxed);
  std::uint64_t total = SCAN_TOTAL.load(std::memory_order_relaxed);
  std::uint64_t now = now_unix_ms();
  return ScanProgress{done, total, Milliseconds{now >= started ? now - started : 0}};
}

bool realtime_monitor_status() { return REALTIME_MONITOR_ENABLED.load(); }

Nothing set_realtime_monitor(bool enabled) {
  REALTIME_MONITOR_ENABLED.store(enabled);
  return {};
}

}  // namespace tolvaris
