/*
 * Rates disk space, memory pressure and startup load, and adds their points into one graded score.
 * Each factor function first picks status and points, then writes the detail text;
 * health_score_from sums the three. The best case is 40 + 30 + 30 = 100 and the worst 8 + 6 + 8 =
 * 22, so the sum fits the 8-bit score field.
 */
#include "system/health_score.h"

#include <cstdio>

#include "lib/text.h"
#include "system/disk.h"
#include "system/memory.h"
#include "system/startup_entries.h"

namespace tolvaris {

namespace {

void rate(ScoredFactor& f, const char* status, unsigned points) {
  f.factor.status = status;
  f.points = points;
}

}  // namespace

ScoredFactor disk_factor(const DiskUsage& disk) {
  ScoredFactor f{{"disk", "Disk space", "", "", "space"}, 0};
  // An unmeasured disk counts as wholly free: this avoids dividing by zero and gives it the full
  // 40 points.
  double free_pct = disk.total == Bytes{0} ? 100.0
                                           : static_cast<double>(disk.free.count()) /
                                                 static_cast<double>(disk.total.count()) * 100.0;
  // The unrounded share decides: 19.6 percent free rates "warn", although the detail text shows
  // 20%.
  if (free_pct >= 20) {
    rate(f, "good", 40);
  } else if (free_pct >= 10) {
    rate(f, "warn", 24);
  } else {
    rate(f, "bad", 8);
  }
  if (disk.total == Bytes{0}) {
    f.factor.detail = "Disk usage unavailable";
  } else {
    // printf rounds an exact half to the even neighbour.
    char pct[32];
    std::snprintf(pct, sizeof pct, "%.0f", free_pct);
    f.factor.detail =
        format_size(disk.free) + " free (" + pct + "% of " + format_size(disk.total) + ")";
  }
  return f;
}

ScoredFactor memory_factor(const MemoryStatus& memory) {
  ScoredFactor f{{"memory", "Memory pressure", "", "", "monitor"}, 0};
  const std::string& p = memory.pressure;
  if (p == "High") {
    rate(f, "bad", 6);
  } else if (p == "Elevated") {
    rate(f, "warn", 18);
  } else if (p == "Normal") {
    rate(f, "good", 30);
  } else {
    // "Unknown" and any other unlisted text still rate "good", but with 6 points fewer than
    // "Normal".
    rate(f, "good", 24);
  }
  if (p == "Unknown") {
    f.factor.detail = "Memory pressure not measured on this platform";
  } else if (memory.swap_used > Bytes{0}) {
    f.factor.detail = p + " \xC2\xB7 " + format_size(memory.swap_used) + " swapped";
  } else {
    f.factor.detail = p + " \xE2\x80\x94 no swapping";
  }
  return f;
}

ScoredFactor startup_factor(const std::vector<StartupEntry>& entries) {
  ScoredFactor f{{"startup", "Startup load", "", "", "startup"}, 0};
  size_t n = 0;
  // Disabled entries do not count: 5 enabled ones still rate "good", 6 rate "warn" and 13 "bad".
  for (const auto& e : entries) n += e.enabled ? 1 : 0;
  if (n <= 5) {
    rate(f, "good", 30);
  } else if (n <= 12) {
    rate(f, "warn", 18);
  } else {
    rate(f, "bad", 8);
  }
  f.factor.detail = std::to_string(n) + " item" + (n == 1 ? "" : "s") + " launch at login";
  return f;
}

const char* health_grade(unsigned score) {
  // With the other factors at their best, a "warn" disk gives 24 + 30 + 30 = 84, just "Good",
  // while "Elevated" memory gives 40 + 18 + 30 = 88, still "Excellent".
  if (score >= 85) return "Excellent";
  if (score >= 70) return "Good";
  if (score >= 50) return "Fair";
  return "Needs attention";
}

HealthScore health_score_from(const DiskUsage& disk, const MemoryStatus& memory,
                              const std::vector<StartupEntry>& entries) {
  ScoredFactor parts[] = {disk_factor(disk), memory_factor(memory), startup_factor(entries)};
  unsigned score = 0;
  HealthScore h;
  for (auto& p : parts) {
    score += p.points;
    h.factors.push_back(std::move(p.factor));
  }
  h.score = static_cast<std::uint8_t>(score);
  h.grade = health_grade(score);
  return h;
}

HealthScore health_score() {
  DiskUsage disk = disk_usage();
  MemoryStatus memory = memory_status();
  return health_score_from(disk, memory, startup_entries());
}

}  // namespace tolvaris
