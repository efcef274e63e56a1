#include "system/processes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "lib/process.h"
#include "lib/text.h"
#include "system/memory.h"

namespace tolvaris {

// Printed with the invariant culture: a German Windows would otherwise write "12,5".
const char* const CPU_LOAD_SCRIPT =
    "$a=(Get-CimInstance Win32_Processor | Measure-Object -Property LoadPercentage -Average).Average; "
    "if ($null -ne $a) { ([double]$a).ToString([Globalization.CultureInfo]::InvariantCulture) }";
// Path is empty where the process cannot be opened for reading: another account's (unelevated).
const char* const PROCESS_LIST_SCRIPT =
    "\"$([Diagnostics.Process]::GetCurrentProcess().SessionId)|$env:SystemRoot\"; "
    "Get-Process | ForEach-Object { "
    "\"$($_.Id)|$($_.ProcessName)|$($_.WorkingSet64)|$($_.SessionId)|$($_.Path)\" }";

namespace {

std::uint32_t parse_u32_or0(std::string_view s) {
  std::uint64_t v = parse_u64_or0(s);
  return v > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(v);
}

// A session id: digits only, nothing guessed from other text.
std::optional<std::uint32_t> parse_session(std::string_view s) {
  s = trim(s);
  if (s.empty() || s.size() > 10) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t v = parse_u64_or0(s);
  if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

// The pieces between '|', at most `n`: the last holds the rest of the line.
std::vector<std::string_view> split_fields(std::string_view line, size_t n) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < n) {
    size_t bar = line.find('|');
    if (bar == std::string_view::npos) break;
    out.push_back(line.substr(0, bar));
    line.remove_prefix(bar + 1);
  }
  out.push_back(line);
  return out;
}

void sort_by_mem(std::vector<ProcessEntry>& v) {
  std::stable_sort(v.begin(), v.end(),
                   [](const ProcessEntry& a, const ProcessEntry& b) { return a.mem > b.mem; });
}

// The asked pids that the process list, read now, says the user may end, in the order asked: a
// pid the page had from an older list may name another process by now.
std::vector<std::uint32_t> endable(const std::vector<std::uint32_t>& pids) {
  if (pids.empty()) return {};
  std::unordered_set<std::uint32_t> ok;
  for (const auto& p : parse_process_facts(run_powershell(PROCESS_LIST_SCRIPT))) {
    if (p.can_quit) ok.insert(p.pid);
  }
  std::vector<std::uint32_t> out;
  for (auto pid : pids) {
    if (ok.contains(pid)) out.push_back(pid);
  }
  return out;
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

std::vector<ProcessFacts> parse_process_facts(std::string_view output) {
  auto lines = split_lines(output);
  // The first line: the session PowerShell runs in (the user's) and the Windows folder.
  std::optional<std::uint32_t> own_session;
  std::string windows_dir;
  if (!lines.empty()) {
    auto head = split_fields(lines.front(), 3);
    if (head.size() == 2) {
      own_session = parse_session(head[0]);
      windows_dir = std::string(trim(head[1]));
      while (!windows_dir.empty() && windows_dir.back() == '\\') windows_dir.pop_back();
    }
  }
  std::vector<ProcessFacts> out;
  for (size_t i = 1; i < lines.size(); ++i) {
    auto f = split_fields(lines[i], 5);
    if (f.size() < 5) continue;
    ProcessFacts p;
    p.pid = parse_u32_or0(f[0]);
    p.name = std::string(trim(f[1]));
    p.working_set = parse_u64_or0(f[2]);
    std::optional<std::uint32_t> session = parse_session(f[3]);
    std::string_view exe = trim(f[4]);
    bool in_windows = windows_dir.empty() ||
                      (exe.size() > windows_dir.size() && starts_with_ci(exe, windows_dir) &&
                       exe[windows_dir.size()] == '\\');
    p.can_quit = p.pid != 0 && own_session && session == own_session && !exe.empty() && !in_windows;
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<ProcessEntry> parse_process_list(std::string_view output) {
  // (may be ended, name) -> position in `out`: a name's own processes and the system's under
  // the same name make two entries, so no entry mixes them.
  std::unordered_map<std::string, size_t> index;
  std::vector<ProcessEntry> out;
  for (auto& p : parse_process_facts(output)) {
    auto [it, fresh] = index.try_emplace((p.can_quit ? "1" : "0") + p.name, out.size());
    if (fresh) out.push_back(ProcessEntry{p.name, "", 0.0f, Bytes{0}, {}, p.can_quit});
    ProcessEntry& e = out[it->second];
    e.mem += Bytes{p.working_set};
    e.pids.push_back(p.pid);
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
    if (p.can_quit && !is_focus_system_name(p.name)) f.apps.push_back(p);
  }
  sort_by_mem(f.apps);
  if (f.apps.size() > FOCUS_APP_LIMIT) f.apps.resize(FOCUS_APP_LIMIT);
  return f;
}

FocusState focus_state() { return focus_from(system_monitor()); }

Result<Nothing> force_quit(const std::vector<std::uint32_t>& pids) {
  bool any = false;
  for (auto pid : endable(pids)) any = run_taskkill(pid, true) || any;
  if (!any) return Error{FORCE_QUIT_FAILED};
  return Nothing{};
}

std::uint32_t focus_quit(const std::vector<std::uint32_t>& pids) {
  std::uint32_t n = 0;
  for (auto pid : endable(pids)) n += run_taskkill(pid, false) ? 1 : 0;
  return n;
}

TopProcesses top_processes() { return TopProcesses{}; }

}  // namespace tolvaris
