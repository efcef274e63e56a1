// The Performance view's uptime figure: not measured on this platform.
#pragma once

#include <cstdint>

namespace tolvaris {

struct UptimeInfo {
  std::uint64_t days{};
  std::uint64_t hours{};
  bool ok{false};
  static constexpr void fields(auto& r, auto&& f) {
    f("days", r.days);
    f("hours", r.hours);
    f("ok", r.ok);
  }
};

// Always {0 days, 0 hours, ok}; runs nothing.
UptimeInfo uptime_info();

}  // namespace tolvaris
