#include "files/simulators.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "lib/process.h"

namespace tolvaris {

namespace {

std::string string_member(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object()) return "";
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : "";
}

std::uint64_t size_member(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object()) return 0;
  auto it = obj.find(key);
  if (it == obj.end()) return 0;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return it->get<std::uint64_t>();
  return 0;
}

bool bool_member(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object()) return false;
  auto it = obj.find(key);
  return it != obj.end() && it->is_boolean() && it->get<bool>();
}

bool is_hex_or_dash(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
}

}  // namespace

std::string runtime_label(std::string_view runtime_key) {
  auto dot = runtime_key.rfind('.');
  std::string_view last = dot == std::string_view::npos ? runtime_key : runtime_key.substr(dot + 1);
  auto dash = last.find('-');
  if (dash == std::string_view::npos) return std::string(last);
  std::string rest(last.substr(dash + 1));
  std::replace(rest.begin(), rest.end(), '-', '.');
  return std::string(last.substr(0, dash)) + " " + rest;
}

std::vector<Simulator> parse_simulators(std::string_view json_text) {
  std::vector<Simulator> out;
  nlohmann::json doc = nlohmann::json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return out;
  auto devices = doc.find("devices");
  if (devices == doc.end() || !devices->is_object()) return out;
  // nlohmann keeps object members sorted by key: the ascending runtime order.
  for (auto& [runtime, list] : devices->items()) {
    if (!list.is_array()) continue;
    const std::string os = runtime_label(runtime);
    for (const auto& d : list) {
      out.push_back(Simulator{string_member(d, "udid"), string_member(d, "name"), os,
                              string_member(d, "state"), Bytes{size_member(d, "dataPathSize")},
                              string_member(d, "lastBootedAt"), bool_member(d, "isAvailable")});
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Simulator& a, const Simulator& b) { return a.size > b.size; });
  return out;
}

std::vector<Simulator> list_simulators() {
  return parse_simulators(run_capture("xcrun", {"simctl", "list", "devices", "--json"}));
}

bool is_simulator_id(std::string_view id) {
  // A leading "-" would reach the tool as an option rather than a device.
  if (!id.empty() && id.front() == '-') return false;
  return std::all_of(id.begin(), id.end(), is_hex_or_dash);
}

std::uint32_t delete_simulators(const std::vector<std::string>& udids) {
  std::uint32_t deleted = 0;
  for (const std::string& id : udids) {
    if (!is_simulator_id(id)) continue;
    ProgramRun run = run_program("xcrun", {"simctl", "delete", id});
    if (run.started && run.exit_code == 0) ++deleted;
  }
  return deleted;
}

}  // namespace tolvaris
