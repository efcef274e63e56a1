// The dashboard's health score: disk space, memory pressure and startup load.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "system/disk.h"
#include "system/memory.h"
#include "system/startup_entries.h"

namespace tolvaris {

struct HealthFactor {
  std::string key;
  std::string label;
  std::string status;
  std::string detail;
  std::string go;
  static constexpr void fields(auto& r, auto&& f) {
    f("key", r.key);
    f("label", r.label);
    f("status", r.status);
    f("detail", r.detail);
    f("go", r.go);
  }
};

struct HealthScore {
  std::uint8_t score{};
  std::string grade;
  std::vector<HealthFactor> factors;
  static constexpr void fields(auto& r, auto&& f) {
    f("score", r.score);
    f("grade", r.grade);
    f("factors", r.factors);
  }
};

// A factor and the points it adds to the score.
struct ScoredFactor {
  HealthFactor factor;
  unsigned points = 0;
};

ScoredFactor disk_factor(const DiskUsage& disk);
ScoredFactor memory_factor(const MemoryStatus& memory);
ScoredFactor startup_factor(const std::vector<StartupEntry>& entries);
const char* health_grade(unsigned score);

// The score from measurements already taken.
HealthScore health_score_from(const DiskUsage& disk, const MemoryStatus& memory,
                              const std::vector<StartupEntry>& entries);

// Measures disk, memory and startup in turn.
HealthScore health_score();

}  // namespace tolvaris
