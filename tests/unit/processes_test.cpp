// The Activity monitor's measurement, the focus list and ending processes with taskkill.
#include <gtest/gtest.h>

#include "support/fixture.h"
#include "system/memory.h"
#include "system/processes.h"
#include "system/uptime.h"

using namespace tolvaris;

namespace {

using Pids = std::vector<std::uint32_t>;

ProcessEntry proc(const std::string& name, std::uint64_t mem, bool can_quit = true) {
  return ProcessEntry{name, "", 0.0f, Bytes{mem}, {1}, can_quit};
}

// The process list PowerShell prints: pid 4 is System, 1234 and 10..12 are the user's.
void lists_processes(test::FakePrograms& fakes) {
  fakes.prints_when("powershell", "Get-Process",
                    "1|C:\\WINDOWS\r\n"
                    "4|System|10|0|\r\n"
                    "2200|svchost|10|1|C:\\WINDOWS\\system32\\svchost.exe\r\n"
                    "10|a|10|1|C:\\a.exe\r\n"
                    "11|b|10|1|C:\\b.exe\r\n"
                    "77|c|10|1|C:\\c.exe\r\n"
                    "1234|app|10|1|C:\\app.exe\r\n");
}

}  // namespace

// What PowerShell prints first: the user's session and the Windows folder.
constexpr const char* HEAD = "1|C:\\WINDOWS\r\n";

TEST(ProcessListParse, GroupsByExactNameAndSortsByMemory) {
  auto procs = parse_process_list(
      std::string(HEAD) +
      "10|chrome|100|1|C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe\r\n"
      "11|Code|500|1|C:\\Users\\me\\AppData\\Local\\Programs\\Code\\Code.exe\r\n"
      "12|chrome|50|1|C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe\r\n"
      "13|Chrome|7|1|C:\\Tools\\Chrome.exe\r\n"  // another letter case is another program
      "14|onlytwo\r\n"                           // too few pieces: skipped
      "x|svchost|150|0|\r\n"                     // a pid that is not a number becomes 0
      "15|notepad|12|34|1|C:\\Tools\\notepad.exe\r\n"
      "WARNING: Get-Process : access denied\r\n"
      "16|idle|||\r\n");
  ASSERT_EQ(procs.size(), 6u);
  EXPECT_EQ(procs[0].name, "Code");
  EXPECT_EQ(procs[1].name, "chrome");
  EXPECT_EQ(procs[1].mem, Bytes{150});
  EXPECT_EQ(procs[1].pids, (Pids{10, 12}));
  EXPECT_TRUE(procs[1].can_quit);
  EXPECT_EQ(procs[2].name, "svchost");  // equal mem: order first met
  EXPECT_EQ(procs[2].pids, (Pids{0}));
  EXPECT_FALSE(procs[2].can_quit);
  EXPECT_EQ(procs[3].name, "notepad");
  EXPECT_EQ(procs[3].mem, Bytes{12});
  EXPECT_FALSE(procs[3].can_quit);  // "34" is no session of the user's
  EXPECT_EQ(procs[4].name, "Chrome");
  EXPECT_TRUE(procs[4].can_quit);
  EXPECT_EQ(procs[5].name, "idle");
  EXPECT_EQ(procs[5].icon, "");
  EXPECT_EQ(procs[5].cpu, 0.0f);
  EXPECT_TRUE(parse_process_list("").empty());
}

TEST(ProcessListParse, OnlyTheUsersOwnProgramsMayBeEnded) {
  struct Case {
    const char* what;
    const char* head;
    const char* line;
    bool can_quit;
  };
  const Case cases[] = {
      {"a program of this session", HEAD, "900|Spotify|9|1|C:\\Users\\me\\Spotify.exe", true},
      {"System", HEAD, "4|System|9|0|", false},
      {"Defender, session 0", HEAD, "3100|MsMpEng|9|0|", false},
      {"a service host of the session", HEAD, "2200|svchost|9|1|C:\\WINDOWS\\system32\\svchost.exe",
       false},
      {"the Windows folder in another case", HEAD, "700|dwm|9|1|c:\\windows\\system32\\dwm.exe",
       false},
      {"another account's, unreadable", HEAD, "800|csrss|9|1|", false},
      {"the same program in another session", HEAD, "901|Spotify|9|2|C:\\Users\\you\\Spotify.exe",
       false},
      {"a folder that only begins like the Windows folder", HEAD,
       "902|tool|9|1|C:\\WINDOWS.old\\tool.exe", true},
      {"a session that is not a number", HEAD, "903|tool|9|one|C:\\Tools\\tool.exe", false},
      {"no first line", "", "904|tool|9|1|C:\\Tools\\tool.exe", false},
      {"no Windows folder", "1|\r\n", "905|tool|9|1|C:\\Tools\\tool.exe", false},
      {"a first line that is no session", "x|C:\\WINDOWS\r\n", "906|tool|9|1|C:\\Tools\\tool.exe",
       false},
      {"a Windows folder given with its separator", "1|C:\\WINDOWS\\\r\n",
       "907|conhost|9|1|C:\\WINDOWS\\system32\\conhost.exe", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = std::string(c.head) + c.line + "\r\n";
    if (std::string(c.head).empty()) out = std::string("0|x|1|1|C:\\a.exe\r\n") + out;
    auto facts = parse_process_facts(out);
    ASSERT_FALSE(facts.empty());
    EXPECT_EQ(facts.back().can_quit, c.can_quit);
  }
  // a name of the user's and of the system's makes two entries, never one that mixes them
  auto procs = parse_process_list(std::string(HEAD) +
                                  "30|python|10|1|C:\\Users\\me\\python.exe\r\n"
                                  "31|python|20|0|\r\n");
  ASSERT_EQ(procs.size(), 2u);
  EXPECT_EQ(procs[0].pids, (Pids{31}));
  EXPECT_FALSE(procs[0].can_quit);
  EXPECT_EQ(procs[1].pids, (Pids{30}));
  EXPECT_TRUE(procs[1].can_quit);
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
  fakes.prints_when("powershell", "Get-Process",
                    "1|C:\\WINDOWS\r\n4|System|10|0|\r\n8|app|20|1|C:\\app.exe\r\n");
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
      "\"$([Diagnostics.Process]::GetCurrentProcess().SessionId)|$env:SystemRoot\"; "
      "Get-Process | ForEach-Object { "
      "\"$($_.Id)|$($_.ProcessName)|$($_.WorkingSet64)|$($_.SessionId)|$($_.Path)\" }",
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

TEST(FocusState, OffersNothingTheUserMayNotEnd) {
  SystemMonitor m{0.0f, Bytes{0}, Bytes{0}, {}};
  m.procs = {proc("System", 900, false), proc("MsMpEng", 800, false), proc("Spotify", 700),
             proc("svchost", 600, false)};
  FocusState f = focus_from(m);
  ASSERT_EQ(f.apps.size(), 1u);
  EXPECT_EQ(f.apps[0].name, "Spotify");
}

TEST(ForceQuit, EndsOnlyWhatTheUserMayEnd) {
  test::FakePrograms fakes({"taskkill", "powershell"});
  lists_processes(fakes);
  fakes.prints("taskkill", "ERROR: Access is denied.\r\n", 1);
  fakes.prints_when("taskkill", "1234",
                    "SUCCESS: The process with PID 1234 has been terminated.\r\n", 0);

  // System (4), a service host and a pid no longer running are never handed to taskkill
  EXPECT_TRUE(force_quit({4, 2200, 1234, 5555}).ok());
  auto kills = [&] {
    std::vector<std::vector<std::string>> out;
    for (auto& c : fakes.calls()) {
      if (c[0] == "taskkill") out.push_back(c);
    }
    return out;
  };
  EXPECT_EQ(kills(), (std::vector<std::vector<std::string>>{{"taskkill", "/PID", "1234", "/F"}}));
  // the list was read again for the quit, with the script the monitor reads it with
  auto lists = fakes.calls();
  ASSERT_FALSE(lists.empty());
  EXPECT_EQ(lists[0], (std::vector<std::string>{"powershell", "-NoProfile", "-Command",
                                                PROCESS_LIST_SCRIPT}));

  auto none = force_quit({4});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "Couldn't quit \xE2\x80\x94 it may be a protected system process.");
  auto refused = force_quit({10});  // may be ended, but taskkill refused it
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), none.error());
  auto empty = force_quit({});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), none.error());
  EXPECT_EQ(kills().size(), 2u);
}

TEST(FocusQuit, CountsTheCloseRequestsThatSucceeded) {
  test::FakePrograms fakes({"taskkill", "powershell"});
  lists_processes(fakes);
  fakes.prints("taskkill", "", 0);
  fakes.prints_when("taskkill", "77", "ERROR: not found\r\n", 128);
  EXPECT_EQ(focus_quit({10, 77, 11, 4, 2200}), 2u);
  std::vector<std::vector<std::string>> kills;
  for (auto& c : fakes.calls()) {
    if (c[0] == "taskkill") kills.push_back(c);
  }
  ASSERT_EQ(kills.size(), 3u);
  EXPECT_EQ(kills[2], (std::vector<std::string>{"taskkill", "/PID", "11"}));
  EXPECT_EQ(focus_quit({}), 0u);
}

TEST(FocusQuit, NothingIsEndedWithoutTheProcessList) {
  // PowerShell missing: no process can be told the user's, so none is asked to end
  test::FakePrograms fakes({"taskkill"});
  fakes.prints("taskkill", "", 0);
  EXPECT_EQ(focus_quit({1, 2}), 0u);
  EXPECT_FALSE(force_quit({1}).ok());
  EXPECT_TRUE(fakes.calls().empty());
}

TEST(FocusQuit, NothingCountsWhenTaskkillIsMissing) {
  test::FakePrograms fakes({"powershell"});
  lists_processes(fakes);
  EXPECT_EQ(focus_quit({10, 11}), 0u);
  EXPECT_FALSE(force_quit({10}).ok());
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
