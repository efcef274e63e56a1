// Processor load and running processes grouped by name (Activity monitor), the focus list,
// and ending processes with taskkill.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/quantity.h"
#include "base/result.h"

namespace tolvaris {

struct ProcessEntry {
  std::string name;
  std::string icon;
  float cpu{};
  Bytes mem{};
  std::vector<std::uint32_t> pids;
  // The user may end these processes: this session's own, none of Windows' own.
  bool can_quit{};
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("icon", r.icon);
    f("cpu", r.cpu);
    f("mem", r.mem);
    f("pids", r.pids);
    f("can_quit", r.can_quit);
  }
};

struct SystemMonitor {
  float cpu{};
  Bytes mem_used{};
  Bytes mem_total{};
  std::vector<ProcessEntry> procs;
  static constexpr void fields(auto& r, auto&& f) {
    f("cpu", r.cpu);
    f("mem_used", r.mem_used);
    f("mem_total", r.mem_total);
    f("procs", r.procs);
  }
};

struct FocusState {
  float cpu{};
  Bytes mem_used{};
  Bytes mem_total{};
  std::vector<ProcessEntry> apps;
  static constexpr void fields(auto& r, auto&& f) {
    f("cpu", r.cpu);
    f("mem_used", r.mem_used);
    f("mem_total", r.mem_total);
    f("apps", r.apps);
  }
};

struct TopProcess {
  std::string name;
  std::string pid;
  std::string value;
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("pid", r.pid);
    f("value", r.value);
  }
};

struct TopProcesses {
  std::vector<TopProcess> cpu;
  std::vector<TopProcess> mem;
  static constexpr void fields(auto& r, auto&& f) {
    f("cpu", r.cpu);
    f("mem", r.mem);
  }
};

extern const char* const CPU_LOAD_SCRIPT;
extern const char* const PROCESS_LIST_SCRIPT;

inline constexpr size_t FOCUS_APP_LIMIT = 30;
inline constexpr const char* FORCE_QUIT_FAILED =
    "Couldn't quit \xE2\x80\x94 it may be a protected system process.";

// Average load percentage; 0 when the text is not a decimal number.
float parse_cpu_load(std::string_view output);

// What the process list says of one process.
struct ProcessFacts {
  std::uint32_t pid = 0;
  std::string name;
  std::uint64_t working_set = 0;  // bytes
  bool can_quit = false;
};

// The process list: a first line "own-session|Windows-folder", then one
// "pid|name|working-set|session|executable" line per process. A process may be ended by the
// user only when it runs in the user's own session from an executable that can be read and
// lies outside the Windows folder: the system's own processes (System, services, Defender,
// svchost, dwm, csrss…) run in session 0, under other accounts (their executable cannot be
// read unelevated) or from the Windows folder. Without a readable first line none may.
std::vector<ProcessFacts> parse_process_facts(std::string_view output);

// The processes grouped by exact name and by whether they may be ended, in the order first
// met, largest summed working set first.
std::vector<ProcessEntry> parse_process_list(std::string_view output);

// The load, memory_status's used and total memory, and the processes.
SystemMonitor system_monitor();

// True for the names focus mode never offers (ASCII case ignored, whole name).
bool is_focus_system_name(std::string_view name);
// Drops the system names and what may not be ended, sorts by memory and keeps
// FOCUS_APP_LIMIT entries.
FocusState focus_from(const SystemMonitor& measured);
FocusState focus_state();

// taskkill /PID <pid> /F for each that the process list, read again now, says may be ended;
// fails with FORCE_QUIT_FAILED when none ended.
Result<Nothing> force_quit(const std::vector<std::uint32_t>& pids);
// taskkill /PID <pid> (a close request) for each that may be ended; the number that succeeded.
std::uint32_t focus_quit(const std::vector<std::uint32_t>& pids);

// Not measured on this platform: two empty lists, nothing run.
TopProcesses top_processes();

}  // namespace tolvaris
