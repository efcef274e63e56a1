// Startup commands and root-folder tasks, their order, and the switch's PowerShell script.
#include <gtest/gtest.h>

#include "lib/process.h"
#include "support/fixture.h"
#include "system/startup_entries.h"

using namespace tolvaris;

namespace {

std::vector<std::string> names(const std::vector<StartupEntry>& v) {
  std::vector<std::string> out;
  for (const auto& e : v) out.push_back(e.name);
  return out;
}

const std::string APPROVAL_KEY =
    "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

}  // namespace

TEST(StartupCommandsParse, NameCommandAndSkippedLines) {
  auto v = parse_startup_commands(
      "Updater|C:\\Tools\\upd.exe /quiet|user-run|Updater|\r\n"
      "  Sync  |  C:\\sync.exe  \r\n"
      "Empty|\r\n"
      "no bar at all\r\n"
      "   |C:\\blank-name.exe|machine-run|x|\r\n"
      "Piped|cmd /c a|b|machine-run|Piped|\r\n");
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].name, "Updater");
  EXPECT_EQ(v[0].id, "user-run:Updater");
  EXPECT_EQ(v[0].detail, "C:\\Tools\\upd.exe /quiet");
  EXPECT_EQ(v[0].kind, "startup");
  EXPECT_TRUE(v[0].enabled);
  EXPECT_EQ(v[1].name, "Sync");
  EXPECT_EQ(v[1].id, ":Sync");  // no place for its switch was named
  EXPECT_EQ(v[1].detail, "C:\\sync.exe");
  EXPECT_EQ(v[2].detail, "");
  EXPECT_EQ(v[3].detail, "cmd /c a");  // a bar in the command cuts it
  EXPECT_EQ(v[3].id, "machine-run:Piped");
  EXPECT_TRUE(parse_startup_commands("").empty());
}

TEST(StartupCommandsParse, TheApprovalAtItsPlaceSaysWhetherAProgramIsOn) {
  struct Case {
    const char* line;
    bool enabled;
    const char* id;
  };
  const Case cases[] = {
      // as Task Manager and our switch write them: 02 on, 03 off, then the time it changed
      {"OneDrive|\"C:\\OneDrive.exe\" /background|user-run|OneDrive|02-00-00-00-00-00-00-00-00-00-00-00",
       true, "user-run:OneDrive"},
      {"OneDrive|C:\\OneDrive.exe|user-run|OneDrive|03-00-00-00-00-00-00-00-00-00-00-00", false,
       "user-run:OneDrive"},
      // a machine-wide entry switched off under HKLM lists as off
      {"Teams|C:\\teams.exe|machine-run|Teams|03-00-00-00-5C-6B-7D-2A-11-D3-DA-01", false,
       "machine-run:Teams"},
      {"Agent|C:\\agent32.exe|machine-run32|Agent|03-00-00-00-00-00-00-00-00-00-00-00", false,
       "machine-run32:Agent"},
      // a Startup-folder shortcut, by its file name
      {"Notes|Notes.lnk|user-folder|Notes.lnk|06-00-00-00-00-00-00-00-00-00-00-00", true,
       "user-folder:Notes.lnk"},
      {"Notes|Notes.lnk|machine-folder|Notes.lnk|07-00-00-00-00-00-00-00-00-00-00-00", false,
       "machine-folder:Notes.lnk"},
      {"Any|a.exe|user-run|Any|FF", false, "user-run:Any"},
      {"Any|a.exe|user-run|Any|  03-00  \r", false, "user-run:Any"},
      // no value, an empty one or one that is no byte list: on
      {"Any|a.exe|user-run|Any|", true, "user-run:Any"},
      {"Any|a.exe|user-run|Any|zz-00", true, "user-run:Any"},
      {"Any|a.exe|user-run|Any|103-00", true, "user-run:Any"},
      // a place without a switch (RunOnce, another user's hive), or an unknown scope
      {"Once|a.exe||Once|", true, ":Once"},
      {"Odd|a.exe|elsewhere|Odd|03-00", false, ":Odd"},
      {"Short|a.exe|user-run", true, ":Short"},
      // a bar in the command: the last three fields are still scope, value and approval
      {"Piped|cmd /c a|b|user-run|Piped|03-00-00-00-00-00-00-00-00-00-00-00", false,
       "user-run:Piped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto v = parse_startup_commands(c.line);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].enabled, c.enabled);
    EXPECT_EQ(v[0].id, c.id);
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
                    "beta|b.exe|user-run|beta|\r\nSync|s.exe|user-run|Sync|\r\n"
                    "\xC3\x89lan|e.exe|user-run|\xC3\x89lan|\r\n");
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
  EXPECT_TRUE(
      std::string(ROOT_TASKS_SCRIPT)
          .starts_with(
              "Get-ScheduledTask | Where-Object { $_.TaskPath -eq '\\' } | ForEach-Object"));
}

TEST(StartupEntries, TheScriptReadsEachApprovalWhereItsLocationKeepsIt) {
  const std::string script = STARTUP_COMMANDS_SCRIPT;
  const std::string approved =
      "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\";
  EXPECT_NE(script.find("$sa='" + approved + "'"), std::string::npos);
  // location -> scope, scope -> the key its approval is read from
  for (
      const char* part : {
          "$l -eq ('HKU\\' + $me + $run) -or $l -eq ('HKCU' + $run)) { 'user-run' }",
          "$l -eq ('HKLM' + $run)) { 'machine-run' }",
          "$l -eq 'HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run') { 'machine-run32' }",
          "$l -eq 'Startup') { 'user-folder' }",
          "$l -eq 'Common Startup') { 'machine-folder' }",
          "'user-run'='HKCU:' + $sa + 'Run'",
          "'machine-run'='HKLM:' + $sa + 'Run'",
          "'machine-run32'='HKLM:' + $sa + 'Run32'",
          "'user-folder'='HKCU:' + $sa + 'StartupFolder'",
          "'machine-folder'='HKLM:' + $sa + 'StartupFolder'",
          "$k=if ($s) { $keys[$s] } else { '' }",
          // a shortcut's switch is named by its file name
          "if ($v -notlike '*.lnk') { $v=$n + '.lnk' }",
          "[BitConverter]::ToString($b)",
      }) {
    EXPECT_NE(script.find(part), std::string::npos) << part;
  }
  EXPECT_TRUE(script.ends_with("\"$n|$c|$s|$v|$h\" }"));
}

TEST(StartupEntries, AProgramSwitchedOffListsAsOff) {
  test::FakePrograms fakes({"powershell"});
  fakes.prints_when(
      "powershell", "Win32_StartupCommand",
      "OneDrive|C:\\OneDrive.exe /background|user-run|OneDrive|03-00-00-00-00-00-00-00-00-00-00-00\r\n"
      "Spotify|C:\\Spotify.exe /minimized|user-run|Spotify|02-00-00-00-00-00-00-00-00-00-00-00\r\n"
      "Updater|C:\\upd.exe|machine-run|Updater|03-00-00-00-00-00-00-00-00-00-00-00\r\n"
      "Vendor Tray|C:\\tray.exe|machine-run|Vendor Tray|\r\n");
  fakes.prints_when("powershell", "Get-ScheduledTask", "");
  auto v = startup_entries();
  ASSERT_EQ(names(v), (std::vector<std::string>{"OneDrive", "Spotify", "Updater", "Vendor Tray"}));
  EXPECT_FALSE(v[0].enabled);
  EXPECT_TRUE(v[1].enabled);
  EXPECT_FALSE(v[2].enabled);
  EXPECT_TRUE(v[3].enabled);
}

TEST(StartupEntries, EmptyWhenPowerShellIsMissing) {
  test::NoPrograms none;
  EXPECT_TRUE(startup_entries().empty());
}

TEST(StartupSwitch, ApprovalScriptKeepsTheKeyAndQuotesTheName) {
  auto on = startup_switch_script("startup", "user-run:Bob's \xE2\x80\x99Sync", true);
  ASSERT_TRUE(on);
  EXPECT_EQ(
      *on,
      "$b=[byte[]](02,00,00,00,00,00,00,00,00,00,00,00); $k='" + APPROVAL_KEY +
          "'; if (-not (Test-Path -LiteralPath $k)) { New-Item -Path $k -Force | Out-Null }; "
          "Set-ItemProperty -LiteralPath $k -Name 'Bob''s \xE2\x80\x99\xE2\x80\x99Sync' -Value $b -Type Binary");
  auto off = startup_switch_script("startup", "user-run:x", false);
  ASSERT_TRUE(off);
  EXPECT_NE(off->find("[byte[]](03,00,00,00,00,00,00,00,00,00,00,00)"), std::string::npos);
  // Never an unconditional New-Item -Force: that would replace the key and its other values.
  EXPECT_EQ(off->find("New-Item"), off->rfind("New-Item"));
  EXPECT_NE(off->find("if (-not (Test-Path -LiteralPath $k)) { New-Item -Path $k -Force"),
            std::string::npos);
}

TEST(StartupSwitch, WritesTheApprovalWhereTheEntrysLocationKeepsIt) {
  const std::string base =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\";
  const std::pair<const char*, std::string> cases[] = {
      {"user-run:OneDrive", "HKCU:\\" + base + "Run"},
      {"user-folder:Notes.lnk", "HKCU:\\" + base + "StartupFolder"},
      {"machine-run:Teams", "HKLM:\\" + base + "Run"},
      {"machine-run32:Agent", "HKLM:\\" + base + "Run32"},
      {"machine-folder:Notes.lnk", "HKLM:\\" + base + "StartupFolder"},
  };
  for (const auto& [id, key] : cases) {
    SCOPED_TRACE(id);
    auto script = startup_switch_script("startup", id, false);
    ASSERT_TRUE(script);
    EXPECT_NE(script->find("$k='" + key + "';"), std::string::npos) << *script;
    const std::string value = std::string(id).substr(std::string(id).find(':') + 1);
    EXPECT_NE(script->find("-Name '" + value + "' -Value $b"), std::string::npos);
  }
  // No place, an unknown one, or no value name: nothing to write.
  for (const char* id : {":Once", "Once", "elsewhere:Once", "user-run:", "HKCU:Once"}) {
    EXPECT_FALSE(startup_switch_script("startup", id, true)) << id;
  }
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
  test::NoPrograms none;
  auto r = set_startup_enabled("startup", "user-run:A", true);
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
}

TEST(SetStartupEnabled, AMachineWideEntryIsSwitchedElevatedAndOthersAreRefused) {
  test::FakePrograms fakes({"powershell"});
  ASSERT_TRUE(set_startup_enabled("startup", "user-run:OneDrive", false).ok());
  ASSERT_TRUE(set_startup_enabled("startup", "machine-run:Teams", false).ok());
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0],
            (std::vector<std::string>{"powershell", "-NoProfile", "-Command",
                                      *startup_switch_script("startup", "user-run:OneDrive",
                                                             false)}));
  EXPECT_EQ(calls[1], (std::vector<std::string>{"powershell", "-NoProfile", "-Command",
                                                elevated_outer_script(*startup_switch_script(
                                                    "startup", "machine-run:Teams", false))}));

  // The user declines the administrator prompt: the switch did not happen.
  fakes.prints("powershell", "", 1, "The operation was canceled by the user.\r\n");
  auto declined = set_startup_enabled("startup", "machine-folder:Notes.lnk", true);
  EXPECT_FALSE(declined.ok());

  for (const char* id : {":Once", "Teams"}) {
    auto r = set_startup_enabled("startup", id, true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "This startup item can't be switched on or off here.");
  }
  EXPECT_EQ(fakes.calls().size(), 3u);  // nothing started for those
}

TEST(InertStartupCommands, AnswerNothing) {
  EXPECT_TRUE(list_startup_items().empty());
  EXPECT_EQ(disable_startup_item("a", "b", "c"), Nothing{});
}
