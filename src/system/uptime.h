// The Performance view's uptime figure: not measured on this platform.
#pragma once

#include "lib/records.h"

namespace tolvaris {

// Always {0 days, 0 hours, ok}; runs nothing.
UptimeInfo uptime_info();

}  // namespace tolvaris
