// Startup commands and root-folder tasks, their order, and the switch's PowerShell script.
#include <gtest/gtest.h>

#include "support/fixture.h"
#include "system/startup_entries.h"

using namespace tolvaris;

namespace {

std::vector<std::string> names(const std::vector<StartupEntry>& v) {
  std::vector<std::string> out;
  for (const auto& e : v) out.push_back(e.name);
  return out;
}

const std::string kApprovalKey =
    "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

}  // namespace

TEST(StartupCommandsParse, NameCommandAndSkippedLines) {
  auto v = parse_startup_commands(
      "Updater|C:\\Tools\\upd.exe /quiet|HKU\\S-1-5-21\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
      "  Sync  |  C:\\sync.exe  \r\n"
      "Empty|\r\n"
      "no bar at all\r\n"
      "   |C:\\blank-name.exe|HKLM\r\n"
      "Piped|cmd /c a|b|HKLM\r\n");
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].name, "Updater");
  EXPECT_EQ(v[0].id, "Updater");
  EXPECT_EQ(v[0].detail, "C:\\Tools\\upd.exe /quiet");
  EXPECT_EQ(v[0].kind, "startup");
  EXPECT_TRUE(v[0].enabled);
  EXPECT_EQ(v[1].name, "Sync");
  EXPECT_EQ(v[1].detail, "C:\\sync.exe");
  EXPECT_EQ(v[2].detail, "");
  EXPECT_EQ(v[3].detail, "cmd /c a");  // a bar in the command cuts it
  EXPECT_TRUE(parse_startup_commands("").empty());
}

TEST(StartupCommandsParse, TheApprovalValueSaysWhetherAProgramIsOn) {
  struct Case {
    const char* line;
    bool enabled;
    const char* detail;
  };
  const Case cases[] = {
      // as Task Manager and our switch write them: 02 on, 03 off, then the time it changed
      {"OneDrive|\"C:\\OneDrive.exe\" /background|HKU\\S-1-5-21\\Run|02-00-00-00-00-00-00-00-00-00-00-00",
       true, "\"C:\\OneDrive.exe\" /background"},
      {"OneDrive|C:\\OneDrive.exe|HKU\\S-1-5-21\\Run|03-00-00-00-00-00-00-00-00-00-00-00", false,
       "C:\\OneDrive.exe"},
      {"Teams|C:\\teams.exe|HKU\\Run|03-00-00-00-5C-6B-7D-2A-11-D3-DA-01", false, "C:\\teams.exe"},
      {"Any|a.exe|Startup|06-00-00-00-00-00-00-00-00-00-00-00", true, "a.exe"},
      {"Any|a.exe|Startup|07-00-00-00-00-00-00-00-00-00-00-00", false, "a.exe"},
      {"Any|a.exe|Startup|FF", false, "a.exe"},
      {"Any|a.exe|Startup|  03-00  \r", false, "a.exe"},
      // no value, an empty one or one that is no byte list: on
      {"Any|a.exe|Startup|", true, "a.exe"},
      {"Any|a.exe|Startup|zz-00", true, "a.exe"},
      {"Any|a.exe|Startup|103-00", true, "a.exe"},
      {"Any|a.exe|Startup", true, "a.exe"},
      // a bar in the command: the approval is still the last field
      {"Piped|cmd /c a|b|HKLM\\Run|03-00-00-00-00-00-00-00-00-00-00-00", false, "cmd /c a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto v = parse_startup_commands(c.line);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].enabled, c.enabled);
    EXPECT_EQ(v[0].detail, c.detail);
    EXPECT_EQ(v[0].kind, "startup");
  }
}

TEST(RootTasksParse, DisabledOnlyForTheDisabledState) {
  struct Case {
    const char* line;
    bool enabled;
  };
  const Case cases[] = {
      {"Backup|Disabled", false}, {"Backup|  disabled \r", false},
      {"Backup|DISABLED", false}, {"Backup|Ready", true},
      {"Backup", true},           {"Backup|Disabled soon", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto v = parse_root_tasks(c.line);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].name, "Backup");
    EXPECT_EQ(v[0].id, "Backup");
    EXPECT_EQ(v[0].detail, "Scheduled task");
    EXPECT_EQ(v[0].kind, "task");
    EXPECT_EQ(v[0].enabled, c.enabled);
  }
  EXPECT_TRUE(parse_root_tasks("  |Ready\n\n").empty());
  EXPECT_TRUE(parse_root_tasks("").empty());
}

TEST(StartupEntries, SortedByLowerCasedNameCommandsBeforeTasks) {
  test::FakePrograms fakes({"powershell"});
  fakes.prints_when("powershell", "Win32_StartupCommand",
                    "beta|b.exe|HKCU\r\nSync|s.exe|HKCU\r\n\xC3\x89lan|e.exe|x\r\n");
  fakes.prints_when("powershell", "Get-ScheduledTask",
                    "Sync|Ready\r\nalpha2|Disabled\r\nAlpha|Ready\r\nzed|Running\r\n");
  auto v = startup_entries();
  EXPECT_EQ(names(v), (std::vector<std::string>{"Alpha", "alpha2", "beta", "Sync", "Sync", "zed",
                                                "\xC3\x89lan"}));
  EXPECT_EQ(v[3].kind, "startup");
  EXPECT_EQ(v[4].kind, "task");
  EXPECT_FALSE(v[1].enabled);

  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"powershell", "-NoProfile", "-Command",
                                                STARTUP_COMMANDS_SCRIPT}));
  EXPECT_EQ(calls[1],
            (std::vector<std::string>{"powershell", "-NoProfile", "-Command", ROOT_TASKS_SCRIPT}));
  const std::string commands = STARTUP_COMMANDS_SCRIPT;
  EXPECT_TRUE(commands.starts_with("$a=Get-Item -LiteralPath '" + kApprovalKey +
                                   "' -ErrorAction SilentlyContinue; "
                                   "Get-CimInstance Win32_StartupCommand | ForEach-Object { "))
      << commands;
  EXPECT_NE(commands.find("[BitConverter]::ToString($v)"), std::string::npos);
  EXPECT_TRUE(commands.ends_with("\"$($_.Name)|$($_.Command)|$($_.Location)|$h\" }"));
  EXPECT_TRUE(
      std::string(ROOT_TASKS_SCRIPT)
          .starts_with(
              "Get-ScheduledTask | Where-Object { $_.TaskPath -eq '\\' } | ForEach-Object"));
}

TEST(StartupEntries, AProgramSwitchedOffListsAsOff) {
  test::FakePrograms fakes({"powershell"});
  fakes.prints_when(
      "powershell", "Win32_StartupCommand",
      "OneDrive|C:\\OneDrive.exe /background|HKU\\S-1-5-21\\Run|03-00-00-00-00-00-00-00-00-00-00-00\r\n"
      "Spotify|C:\\Spotify.exe /minimized|HKU\\S-1-5-21\\Run|02-00-00-00-00-00-00-00-00-00-00-00\r\n"
      "Updater|C:\\upd.exe|HKLM\\Run|\r\n");
  fakes.prints_when("powershell", "Get-ScheduledTask", "");
  auto v = startup_entries();
  ASSERT_EQ(names(v), (std::vector<std::string>{"OneDrive", "Spotify", "Updater"}));
  EXPECT_FALSE(v[0].enabled);
  EXPECT_TRUE(v[1].enabled);
  EXPECT_TRUE(v[2].enabled);
}

TEST(StartupEntries, EmptyWhenPowerShellIsMissing) {
  test::TempDir empty;
  test::EnvGuard env;
  env.set("PATH", empty.path());
  EXPECT_TRUE(startup_entries().empty());
}

TEST(StartupSwitch, ApprovalScriptKeepsTheKeyAndQuotesTheName) {
  auto on = startup_switch_script("startup", "Bob's \xE2\x80\x99Sync", true);
  ASSERT_TRUE(on);
  EXPECT_EQ(
      *on,
      "$b=[byte[]](02,00,00,00,00,00,00,00,00,00,00,00); $k='" + kApprovalKey +
          "'; if (-not (Test-Path -LiteralPath $k)) { New-Item -Path $k -Force | Out-Null }; "
          "Set-ItemProperty -LiteralPath $k -Name 'Bob''s \xE2\x80\x99\xE2\x80\x99Sync' -Value $b -Type Binary");
  auto off = startup_switch_script("startup", "x", false);
  ASSERT_TRUE(off);
  EXPECT_NE(off->find("[byte[]](03,00,00,00,00,00,00,00,00,00,00,00)"), std::string::npos);
  // Never an unconditional New-Item -Force: that would replace the key and its other values.
  EXPECT_EQ(off->find("New-Item"), off->rfind("New-Item"));
  EXPECT_NE(off->find("if (-not (Test-Path -LiteralPath $k)) { New-Item -Path $k -Force"),
            std::string::npos);
}

TEST(StartupSwitch, TaskScriptPicksTheTaskByExactName) {
  auto en = startup_switch_script("task", "Nightly *'s", true);
  ASSERT_TRUE(en);
  EXPECT_EQ(
      *en,
      "$t=Get-ScheduledTask -TaskPath '\\' | Where-Object { $_.TaskName -eq 'Nightly *''s' }; if (-not $t) { "
      "[Console]::Error.WriteLine('No scheduled task named ''Nightly *''s'' in the root folder.'); exit 1 }; "
      "$t | Enable-ScheduledTask -ErrorAction Stop | Out-Null");
  auto dis = startup_switch_script("task", "A", false);
  ASSERT_TRUE(dis);
  EXPECT_NE(dis->find("$t | Disable-ScheduledTask"), std::string::npos);
  EXPECT_EQ(dis->find("-TaskName"), std::string::npos);  // -TaskName would take a wildcard
  EXPECT_FALSE(startup_switch_script("Startup", "A", true));
  EXPECT_FALSE(startup_switch_script("", "A", true));
}

TEST(SetStartupEnabled, RunsPowerShellAndReportsItsErrors) {
  test::FakePrograms fakes({"powershell"});
  fakes.prints("powershell", "", 0);
  ASSERT_TRUE(set_startup_enabled("task", "Backup", false).ok());
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"powershell", "-NoProfile", "-Command",
                                                *startup_switch_script("task", "Backup", false)}));

  fakes.prints("powershell", "", 1, "  No scheduled task named 'Gone' in the root folder.\r\n");
  auto failed = set_startup_enabled("task", "Gone", true);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "No scheduled task named 'Gone' in the root folder.");

  auto unknown = set_startup_enabled("Startup", "Backup", true);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "Unknown startup item.");
  EXPECT_EQ(fakes.calls().size(), 2u);  // nothing started for the unknown kind
}

TEST(SetStartupEnabled, StartErrorWhenPowerShellIsMissing) {
  test::TempDir empty;
  test::EnvGuard env;
  env.set("PATH", empty.path());
  auto r = set_startup_enabled("startup", "A", true);
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
}

TEST(InertStartupCommands, AnswerNothing) {
  EXPECT_TRUE(list_startup_items().empty());
  EXPECT_EQ(disable_startup_item("a", "b", "c"), Nothing{});
}
