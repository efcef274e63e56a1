// The developer tool's simulated devices, listed and deleted through `xcrun simctl`. Where
// the tool cannot start the list is empty and nothing is deleted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/quantity.h"

namespace tolvaris {

struct Simulator {
  std::string udid;
  std::string name;
  std::string os;
  std::string state;
  Bytes size{};
  std::string last_booted;
  bool available{false};
  static constexpr void fields(auto& r, auto&& f) {
    f("udid", r.udid);
    f("name", r.name);
    f("os", r.os);
    f("state", r.state);
    f("size", r.size);
    f("last_booted", r.last_booted);
    f("available", r.available);
  }
};

// "com.apple.CoreSimulator.SimRuntime.iOS-17-2" → "iOS 17.2"; a last part without "-" as is.
std::string runtime_label(std::string_view runtime_key);

// The devices of `simctl list devices --json` output, runtimes in ascending key order, then
// largest first (stable); [] for output that is not such a document (the tool missing).
std::vector<Simulator> parse_simulators(std::string_view json_text);

std::vector<Simulator> list_simulators();

// Ids the tool is handed: hexadecimal digits and "-", not starting with "-".
bool is_simulator_id(std::string_view id);

// Deletes each acceptable id with its own `xcrun simctl delete <id>` (argv, no shell);
// answers how many runs exited with code 0.
std::uint32_t delete_simulators(const std::vector<std::string>& udids);

}  // namespace tolvaris
