// The dashboard's health score: disk space, memory pressure and startup load.
#pragma once

#include <vector>

#include "lib/records.h"

namespace tolvaris {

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
