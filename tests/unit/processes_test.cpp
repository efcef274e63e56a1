// The Activity monitor's measurement, the focus list and ending processes with taskkill.
#include <gtest/gtest.h>

#include "support/fixture.h"
#include "system/memory.h"
#include "system/processes.h"
#include "system/uptime.h"

using namespace tolvaris;

namespace {

using Pids = std::vector<std::uint32_t>;

ProcessEntry proc(const std::string& name, std::uint64_t mem) {
  return ProcessEntry{name, "", 0.0f, Bytes{mem}, {1}};
}

}  // namespace

TEST(ProcessListParse, GroupsByExactNameAndSortsByMemory) {
  auto procs = parse_process_list(
      "10|chrome|100\r\n"
      "11|Code|500\r\n"
      "12|chrome|50\r\n"
      "13|Chrome|7\r\n"    // another letter case is another program
      "14|onlytwo\r\n"     // too few pieces: skipped
      "x|svchost|150\r\n"  // a pid that is not a number becomes 0
      "15|notepad|12|34\r\n"
      "WARNING: Get-Process : access denied\r\n"
      "16|idle|\r\n");
  ASSERT_EQ(procs.size(), 6u);
  EXPECT_EQ(procs[0].name, "Code");
  EXPECT_EQ(procs[1].name, "chrome");
  EXPECT_EQ(procs[1].mem, Bytes{150});
  EXPECT_EQ(procs[1].pids, (Pids{10, 12}));
  EXPECT_EQ(procs[2].name, "svchost");  // equal mem: order first met
  EXPECT_EQ(procs[2].pids, (Pids{0}));
  EXPECT_EQ(procs[3].name, "Chrome");
  EXPECT_EQ(procs[4].name, "notepad");
  EXPECT_EQ(procs[4].mem, Bytes{0});  // "12|34" is not a number
  EXPECT_EQ(procs[5].name, "idle");
  EXPECT_EQ(procs[5].icon, "");
  EXPECT_EQ(procs[5].cpu, 0.0f);
  EXPECT_TRUE(parse_process_list("").empty());
}

TEST(SystemMonitorParse, Load) {
  EXPECT_EQ(parse_cpu_load("37.5\r\n"), 37.5f);
  EXPECT_EQ(parse_cpu_load("12"), 12.0f);
  EXPECT_EQ(parse_cpu_load(""), 0.0f);
  EXPECT_EQ(parse_cpu_load("n/a"), 0.0f);
  EXPECT_EQ(parse_cpu_load("1e300"), 0.0f);
  // The script prints the load culture-invariant; a culture's "12,5" is no figure to guess at.
  EXPECT_NE(
      std::string(CPU_LOAD_SCRIPT).find(".ToString([Globalization.CultureInfo]::InvariantCulture)"),
      std::string::npos);
  EXPECT_EQ(parse_cpu_load("12,5"), 0.0f);
}

TEST(SystemMonitor, RunsThreeScriptsInTurn) {
  test::FakePrograms fakes({"powershell"});
  fakes.prints_when("powershell", "LoadPercentage", "25\r\n");
  // 1000 KiB visible, 512,000 bytes available, 250 KiB of it free pages, no page file: used is
  // the total less what is available, as memory_status answers it.
  fakes.prints_when("powershell", "AvailableBytes", "1000|512000|250|0\r\n");
  fakes.prints_when("powershell", "Get-Process", "4|System|10\r\n8|app|20\r\n");
  SystemMonitor m = system_monitor();
  EXPECT_EQ(m.cpu, 25.0f);
  EXPECT_EQ(m.mem_total, Bytes{1024000});
  EXPECT_EQ(m.mem_used, Bytes{512000});
  ASSERT_EQ(m.procs.size(), 2u);
  EXPECT_EQ(m.procs[0].name, "app");

  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 3u);
  const char* scripts[] = {
      "$a=(Get-CimInstance Win32_Processor | Measure-Object -Property LoadPercentage -Average).Average; "
      "if ($null -ne $a) { ([double]$a).ToString([Globalization.CultureInfo]::InvariantCulture) }",
      MEMORY_SCRIPT,
      "Get-Process | ForEach-Object { \"$($_.Id)|$($_.ProcessName)|$($_.WorkingSet64)\" }",
  };
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(calls[i],
              (std::vector<std::string>{"powershell", "-NoProfile", "-Command", scripts[i]}));
  }
}

TEST(SystemMonitor, EmptyWhenPowerShellIsMissing) {
  test::TempDir empty;
  test::EnvGuard env;
  env.set("PATH", empty.path());
  SystemMonitor m = system_monitor();
  EXPECT_EQ(m.cpu, 0.0f);
  EXPECT_EQ(m.mem_total, Bytes{0});
  EXPECT_EQ(m.mem_used, Bytes{0});
  EXPECT_TRUE(m.procs.empty());
}

TEST(FocusState, DropsTheShellAndCapsTheList) {
  SystemMonitor m{12.5f, Bytes{100}, Bytes{200}, {}};
  for (const char* n : {"Explorer", "DWM", "startmenuexperiencehost", "SearchHost", "TOLVARIS"}) {
    m.procs.push_back(proc(n, 1'000'000));
  }
  m.procs.push_back(proc("explorer2", 5));  // only begins with a filtered name
  m.procs.push_back(proc("dwm.exe", 4));
  for (int i = 0; i < 43; ++i) m.procs.push_back(proc("app" + std::to_string(i), 1000 + i));
  FocusState f = focus_from(m);
  EXPECT_EQ(f.cpu, 12.5f);
  EXPECT_EQ(f.mem_used, Bytes{100});
  EXPECT_EQ(f.mem_total, Bytes{200});
  ASSERT_EQ(f.apps.size(), FOCUS_APP_LIMIT);  // 45 remained
  EXPECT_EQ(f.apps.front().name, "app42");
  EXPECT_EQ(f.apps.back().name, "app13");
  for (const auto& a : f.apps) EXPECT_FALSE(is_focus_system_name(a.name)) << a.name;

  m.procs.resize(7);
  f = focus_from(m);
  ASSERT_EQ(f.apps.size(), 2u);
  EXPECT_EQ(f.apps[0].name, "explorer2");
  EXPECT_EQ(f.apps[1].name, "dwm.exe");
}

TEST(ForceQuit, SucceedsWhenAnyProcessEnded) {
  test::FakePrograms fakes({"taskkill"});
  fakes.prints("taskkill", "ERROR: Access is denied.\r\n", 1);
  fakes.prints_when("taskkill", "1234",
                    "SUCCESS: The process with PID 1234 has been terminated.\r\n", 0);

  EXPECT_TRUE(force_quit({4, 1234}).ok());
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"taskkill", "/PID", "4", "/F"}));
  EXPECT_EQ(calls[1], (std::vector<std::string>{"taskkill", "/PID", "1234", "/F"}));

  auto none = force_quit({4});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "Couldn't quit \xE2\x80\x94 it may be a protected system process.");
  auto empty = force_quit({});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), none.error());
}

TEST(FocusQuit, CountsTheCloseRequestsThatSucceeded) {
  test::FakePrograms fakes({"taskkill"});
  fakes.prints("taskkill", "", 0);
  fakes.prints_when("taskkill", "77", "ERROR: not found\r\n", 128);
  EXPECT_EQ(focus_quit({10, 77, 4294967295u}), 2u);
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2], (std::vector<std::string>{"taskkill", "/PID", "4294967295"}));
  EXPECT_EQ(focus_quit({}), 0u);
}

TEST(FocusQuit, NothingCountsWhenTaskkillIsMissing) {
  test::TempDir empty;
  test::EnvGuard env;
  env.set("PATH", empty.path());
  EXPECT_EQ(focus_quit({1, 2}), 0u);
  EXPECT_FALSE(force_quit({1}).ok());
}

TEST(FixedPerformanceFigures, TopProcessesAndUptime) {
  auto top = top_processes();
  EXPECT_TRUE(top.cpu.empty());
  EXPECT_TRUE(top.mem.empty());
  auto up = uptime_info();
  EXPECT_EQ(up.days, 0u);
  EXPECT_EQ(up.hours, 0u);
  EXPECT_TRUE(up.ok);
}
