#include "system/processes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

#include "lib/process.h"
#include "lib/text.h"
#include "system/memory.h"

namespace tolvaris {

// Printed with the invariant culture: a German Windows would otherwise write "12,5".
const char* const CPU_LOAD_SCRIPT =
    "$a=(Get-CimInstance Win32_Processor | Measure-Object -Property LoadPercentage -Average).Average; "
    "if ($null -ne $a) { ([double]$a).ToString([Globalization.CultureInfo]::InvariantCulture) }";
const char* const PROCESS_LIST_SCRIPT =
    "Get-Process | ForEach-Object { \"$($_.Id)|$($_.ProcessName)|$($_.WorkingSet64)\" }";

namespace {

std::uint32_t parse_u32_or0(std::string_view s) {
  std::uint64_t v = parse_u64_or0(s);
  return v > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(v);
}

void sort_by_mem(std::vector<ProcessEntry>& v) {
  std::stable_sort(v.begin(), v.end(),
                   [](const ProcessEntry& a, const ProcessEntry& b) { return a.mem > b.mem; });
}

bool run_taskkill(std::uint32_t pid, bool force) {
  std::vector<std::string> args{"/PID", std::to_string(pid)};
  if (force) args.push_back("/F");
  ProgramRun r = run_program("taskkill", args);
  return r.started && r.exit_code == 0;
}

}  // namespace

float parse_cpu_load(std::string_view output) {
  double v = parse_f64_or0(output);
  // A value beyond the float range is not a load figure.
  if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) return 0.0f;
  return static_cast<float>(v);
}

std::vector<ProcessEntry> parse_process_list(std::string_view output) {
  std::unordered_map<std::string, size_t> index;  // name -> position in `out`
  std::vector<ProcessEntry> out;
  for (auto line : split_lines(output)) {
    size_t a = line.find('|');
    if (a == std::string_view::npos) continue;
    size_t b = line.find('|', a + 1);
    if (b == std::string_view::npos) continue;
    std::uint32_t pid = parse_u32_or0(line.substr(0, a));
    std::string name(trim(line.substr(a + 1, b - a - 1)));
    std::uint64_t ws = parse_u64_or0(line.substr(b + 1));
    auto [it, fresh] = index.try_emplace(name, out.size());
    if (fresh) out.push_back(ProcessEntry{name, "", 0.0f, Bytes{0}, {}});
    ProcessEntry& e = out[it->second];
    e.mem += Bytes{ws};
    e.pids.push_back(pid);
  }
  sort_by_mem(out);
  return out;
}

SystemMonitor system_monitor() {
  SystemMonitor m;
  m.cpu = parse_cpu_load(run_powershell(CPU_LOAD_SCRIPT));
  // The Performance view and the health score read memory_status: the same reading and the
  // same "used" (total less available, not less the free pages alone) wherever it is shown.
  const MemoryStatus mem = memory_status();
  m.mem_used = mem.used;
  m.mem_total = mem.total;
  m.procs = parse_process_list(run_powershell(PROCESS_LIST_SCRIPT));
  return m;
}

bool is_focus_system_name(std::string_view name) {
  static constexpr std::string_view names[] = {"dwm", "explorer", "tolvaris", "searchhost",
                                               "StartMenuExperienceHost"};
  for (auto n : names) {
    if (n.size() == name.size() && starts_with_ci(name, n)) return true;
  }
  return false;
}

FocusState focus_from(const SystemMonitor& measured) {
  FocusState f{measured.cpu, measured.mem_used, measured.mem_total, {}};
  for (const auto& p : measured.procs) {
    if (!is_focus_system_name(p.name)) f.apps.push_back(p);
  }
  sort_by_mem(f.apps);
  if (f.apps.size() > FOCUS_APP_LIMIT) f.apps.resize(FOCUS_APP_LIMIT);
  return f;
}

FocusState focus_state() { return focus_from(system_monitor()); }

Result<Nothing> force_quit(const std::vector<std::uint32_t>& pids) {
  bool any = false;
  for (auto pid : pids) any = run_taskkill(pid, true) || any;
  if (!any) return Error{FORCE_QUIT_FAILED};
  return Nothing{};
}

std::uint32_t focus_quit(const std::vector<std::uint32_t>& pids) {
  std::uint32_t n = 0;
  for (auto pid : pids) n += run_taskkill(pid, false) ? 1 : 0;
  return n;
}

TopProcesses top_processes() { return TopProcesses{}; }

}  // namespace tolvaris
