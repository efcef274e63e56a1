/*
 * Answers each uptime request with the same constant, successful result.
 */
#include "system/uptime.h"

namespace tolvaris {

UptimeInfo uptime_info() { return UptimeInfo{0, 0, true}; }

}  // namespace tolvaris
