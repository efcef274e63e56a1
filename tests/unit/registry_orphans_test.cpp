// Orphaned uninstall entries: the scan's lines, the key filter and the backup-then-delete script.
#include <gtest/gtest.h>

#include "lib/process.h"
#include "lib/sha256.h"
#include "support/fixture.h"
#include "system/registry_orphans.h"

using namespace tolvaris;
namespace fs = std::filesystem;

namespace {
const std::string KEY =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Editor";
}

TEST(RegistryOrphanParse, ThreePiecesAndAnHkeyKey) {
  auto v = parse_registry_orphans(
      " Editor || Vendor Inc. ||HKEY_LOCAL_MACHINE\\SOFTWARE\\X\\Editor  \r\n"
      "NoPublisher||||HKEY_CURRENT_USER\\Software\\Y\r\n"
      "Bad||Name||Vendor||HKEY_CURRENT_USER\\Z\r\n"
      "Drive||Vendor||HKLM:\\SOFTWARE\\X\r\n"
      "Blank||Vendor|| HKEY_CURRENT_USER\\Z\r\n"
      "Two||HKEY_CURRENT_USER\\Z\r\n"
      "Get-ItemProperty : something went wrong\r\n"
      "\r\n");
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].name, "Editor");
  EXPECT_EQ(v[0].publisher, "Vendor Inc.");
  EXPECT_EQ(v[0].key, "HKEY_LOCAL_MACHINE\\SOFTWARE\\X\\Editor");
  EXPECT_EQ(v[1].name, "NoPublisher");
  EXPECT_EQ(v[1].publisher, "");
  EXPECT_TRUE(parse_registry_orphans("").empty());
}

TEST(ScanRegistryOrphans, RunsTheScript) {
  test::FakePrograms fakes({"powershell"});
  fakes.prints("powershell", "Editor||Vendor||" + KEY + "\r\n");
  auto v = scan_registry_orphans();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].key, KEY);
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"powershell", "-NoProfile", "-Command",
                                                REGISTRY_ORPHAN_SCRIPT}));
  const std::string script = REGISTRY_ORPHAN_SCRIPT;
  EXPECT_TRUE(script.starts_with(
      "$ErrorActionPreference='SilentlyContinue'; $paths=@('HKLM:\\SOFTWARE\\Microsoft"));
  EXPECT_TRUE(
      script.ends_with("$k=($_.PSPath -replace '.*Registry::',''); "
                       "\"$($_.DisplayName)||$($_.Publisher)||$k\" }"));
  EXPECT_NE(script.find("-not (Test-Path -LiteralPath $_.InstallLocation)"), std::string::npos);
}

TEST(SafeRegistryKey, RefusesWhatAShellWouldActOn) {
  struct Case {
    std::string key;
    bool safe;
  };
  const Case cases[] = {
      {KEY, true},
      {"HKEY_CURRENT_USER\\Software\\Bob's Tool", true},
      {"HKEY_CURRENT_USER\\Software\\Caf\xC3\xA9 (x86) [1]", true},
      {"HKLM\\Software\\X", false},
      {"hkey_current_user\\X", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_safe_registry_key(c.key), c.safe) << c.key;
  for (const char* bad : {"\n", "\r", "\"", "$", "%", "&", ";", "<", ">", "`", "|", "\xE2\x80\x9C",
                          "\xE2\x80\x9D", "\xE2\x80\x9E"}) {
    EXPECT_FALSE(is_safe_registry_key(KEY + bad + "x")) << bad;
  }
}

TEST(RegistryCleanScript, DeletesAKeyOnlyAfterItsBackupWasWritten) {
  auto s = registry_clean_script("C:\\Users\\Bob's\\Desktop\\Tolvaris-Registry-Backup",
                                 {"HKEY_CURRENT_USER\\A", "HKEY_CURRENT_USER\\Bob's"},
                                 "C:\\Temp\\Bob's-result");
  EXPECT_TRUE(s.starts_with(
      "$dir='C:\\Users\\Bob''s\\Desktop\\Tolvaris-Registry-Backup'; "
      "New-Item -ItemType Directory -Force -Path $dir | Out-Null; $i=0; $b=0; $d=0; "))
      << s;
  // Numbered after the highest backup already there, so no earlier backup is replaced.
  EXPECT_NE(
      s.find(
          "Get-ChildItem -LiteralPath $dir -Filter 'orphan_*.reg' | ForEach-Object { if ($_.BaseName "
          "-match '^orphan_(\\d{1,9})$') { $n=[int]$Matches[1]; if ($n -ge $i) { $i=$n+1 } } }; "),
      std::string::npos);
  auto one = [](const std::string& k) {
    return "reg export " + k +
           " \"$dir\\orphan_$i.reg\" /y | Out-Null; "
           "if ($LASTEXITCODE -eq 0 -and (Test-Path -LiteralPath \"$dir\\orphan_$i.reg\")) { $b++; "
           "reg delete " +
           k + " /f | Out-Null; if ($LASTEXITCODE -eq 0) { $d++ } }; $i++; ";
  };
  EXPECT_TRUE(s.ends_with(one("'HKEY_CURRENT_USER\\A'") + one("'HKEY_CURRENT_USER\\Bob''s'") +
                          "[IO.File]::WriteAllText('C:\\Temp\\Bob''s-result', \"$b $d\")"))
      << s;
}

TEST(RegistryCleanResult, TwoCountsOrNothing) {
  struct Case {
    const char* text;
    bool read;
    std::uint64_t backed_up, deleted;
  };
  const Case cases[] = {
      {"2 1", true, 2, 1},      {"3 3\r\n", true, 3, 3},
      {"0 0", true, 0, 0},      {"", false, 0, 0},
      {"2", false, 0, 0},       {"1 2", false, 0, 0},  // more deleted than backed up cannot be
      {"2 1 0", false, 0, 0},   {"-1 0", false, 0, 0},
      {"two one", false, 0, 0}, {"2\t1", true, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = parse_registry_clean_result(c.text);
    ASSERT_EQ(r.has_value(), c.read);
    if (!r) continue;
    EXPECT_EQ(r->backed_up, c.backed_up);
    EXPECT_EQ(r->deleted, c.deleted);
  }
}

TEST(UninstallEntryKey, OnlyDirectSubKeysOfTheUninstallKeys) {
  const std::string hkcu =
      "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  const std::string wow =
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  struct Case {
    std::string key;
    bool ok;
  };
  const Case cases[] = {
      {KEY, true},
      {hkcu + "{A1-B2}", true},
      {wow + "Bob's Tool", true},
      {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\X",
       true},                    // any case
      {hkcu, false},             // the uninstall key itself
      {hkcu + "X\\Sub", false},  // deeper
      {hkcu.substr(0, hkcu.size() - 1), false},
      {"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet", false},
      {"HKEY_CURRENT_USER\\Software\\Other\\Uninstall\\X", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_uninstall_entry_key(c.key), c.ok) << c.key;
}

TEST(CleanRegistryOrphans, NothingSafeRunsNothing) {
  test::FixtureHome home;
  test::FakePrograms fakes({"powershell"});
  const std::vector<std::string> nothing[] = {
      {},
      {"HKLM\\Software\\X", KEY + "$b"},
      {"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services"},
  };
  for (const auto& keys : nothing) {
    auto r = clean_registry_orphans(keys);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Nothing to remove.");
  }
  EXPECT_TRUE(fakes.calls().empty());
}

namespace {

// Stands in for the elevated run: records the script and writes `counts` where the script
// writes its result.
struct FakeElevated {
  explicit FakeElevated(std::string c, Result<Nothing> o = Nothing{})
      : counts(std::move(c)), outcome(std::move(o)) {}
  std::string counts;
  Result<Nothing> outcome;
  std::vector<std::string> scripts;
  Result<Nothing> operator()(const std::string& script) {
    scripts.push_back(script);
    const std::string marker = "[IO.File]::WriteAllText('";
    size_t at = script.rfind(marker);
    if (at != std::string::npos && !counts.empty()) {
      at += marker.size();
      test::write_text(script.substr(at, script.find('\'', at) - at), counts);
    }
    return outcome;
  }
  RegistryOrphanHooks hooks() {
    return {.run_elevated = [this](const std::string& s) { return (*this)(s); }};
  }
};

const std::string USER_UNINSTALL_ROOT =
    "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

}  // namespace

TEST(CleanRegistryOrphans, TheAnswerCountsOnlyTheKeysReallyDeleted) {
  if (test::running_under_wine())
    GTEST_SKIP()
        << "wine gives a file whose access list grants only its owner (Owner Rights) the "
           "Unix mode 000, takes it for read-only and refuses to delete it, so the private "
           "result file stays behind";
  test::FixtureHome home;
  const std::string backup = test::sys_path(home.home + "/Desktop/Tolvaris-Registry-Backup");
  struct Case {
    const char* counts;
    std::vector<std::string> keys;
    bool ok;
    std::string text;
  };
  const std::string removed =
      " \xE2\x80\x94 a .reg backup of each is on your Desktop (Tolvaris-Registry-Backup).";
  const Case cases[] = {
      {"1 1",
       {USER_UNINSTALL_ROOT + "A", USER_UNINSTALL_ROOT + "`b", "HKLM\\C"},
       true,
       "Removed 1 orphaned entry" + removed},
      {"3 3",
       {USER_UNINSTALL_ROOT + "A", USER_UNINSTALL_ROOT + "A", USER_UNINSTALL_ROOT + "B's"},
       true,
       "Removed 3 orphaned entries" + removed},
      {"3 2",
       {USER_UNINSTALL_ROOT + "A", USER_UNINSTALL_ROOT + "B", USER_UNINSTALL_ROOT + "C"},
       true,
       "Removed 2 orphaned entries" + removed},
      {"1 1",
       {USER_UNINSTALL_ROOT + "A", USER_UNINSTALL_ROOT + "B", USER_UNINSTALL_ROOT + "C"},
       true,
       "Removed 1 orphaned entry" + removed},
      {"0 0",
       {USER_UNINSTALL_ROOT + "A", USER_UNINSTALL_ROOT + "B"},
       false,
       "No entry was removed: their .reg backups could not be written."},
      {"2 0",
       {USER_UNINSTALL_ROOT + "A", USER_UNINSTALL_ROOT + "B"},
       false,
       "No entry was removed: the registry did not allow deleting them."},
      {"",
       {USER_UNINSTALL_ROOT + "A"},
       false,
       "The registry cleanup did not report what it removed."},
      {"garbage",
       {USER_UNINSTALL_ROOT + "A"},
       false,
       "The registry cleanup did not report what it removed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("[") + c.counts + "] " + c.text);
    FakeElevated elevated{c.counts};
    auto r = clean_registry_orphans_with(c.keys, elevated.hooks());
    ASSERT_EQ(r.ok(), c.ok) << (r.ok() ? r.value() : r.error());
    EXPECT_EQ(r.ok() ? r.value() : r.error(), c.text);
    ASSERT_EQ(elevated.scripts.size(), 1u);
    EXPECT_TRUE(elevated.scripts[0].starts_with("$dir='" + backup + "'; ")) << elevated.scripts[0];
  }
  // Only the safe keys reach the script; the result file is gone afterwards.
  FakeElevated elevated{"1 1"};
  ASSERT_TRUE(clean_registry_orphans_with({USER_UNINSTALL_ROOT + "A", USER_UNINSTALL_ROOT + "`b"},
                                          elevated.hooks())
                  .ok());
  EXPECT_NE(elevated.scripts[0].find("reg delete '" + USER_UNINSTALL_ROOT + "A' /f"),
            std::string::npos);
  EXPECT_EQ(elevated.scripts[0].find("`b"), std::string::npos);
  for (const auto& e : fs::directory_iterator(home.temp))
    ADD_FAILURE() << "left behind: " << e.path();
}

TEST(CleanRegistryOrphans, FailuresOfTheElevatedRunPassUnchanged) {
  if (test::running_under_wine())
    GTEST_SKIP()
        << "wine gives a file whose access list grants only its owner (Owner Rights) the "
           "Unix mode 000, takes it for read-only and refuses to delete it, so the private "
           "result file stays behind";
  test::FixtureHome home;
  {
    // A run that wrote its counts and still failed reports the failure.
    FakeElevated elevated{"1 1", Error{"The operation was canceled by the user."}};
    auto r = clean_registry_orphans_with({KEY}, elevated.hooks());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "The operation was canceled by the user.");
  }
  test::FakePrograms fakes({"powershell"});
  fakes.declines_prompt();
  auto declined = clean_registry_orphans({KEY});
  ASSERT_FALSE(declined.ok());
  EXPECT_EQ(declined.error(), "Cancelled at the administrator prompt.");
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0][3].starts_with("try { $p = Start-Process powershell -Verb RunAs"))
      << calls[0][3];

  // The stand-in PowerShell exits with 0 and writes no counts: no success is claimed.
  fakes.prints("powershell", "", 0);
  test::fs::remove(fakes.scenario() + "/powershell.declined");
  auto silent = clean_registry_orphans({KEY});
  ASSERT_FALSE(silent.ok());
  EXPECT_EQ(silent.error(), "The registry cleanup did not report what it removed.");
  for (const auto& e : fs::directory_iterator(home.temp))
    ADD_FAILURE() << "left behind: " << e.path();

  home.env.set("USERPROFILE", std::nullopt);
  home.env.set("HOME", std::nullopt);
  auto homeless = clean_registry_orphans({KEY});
  ASSERT_FALSE(homeless.ok());
  EXPECT_EQ(homeless.error(), "Home folder not found.");
  EXPECT_EQ(fakes.calls().size(), 2u);
}

TEST(CleanRegistryOrphans, ALongSelectionRunsInOneElevatedRunUnderTheCommandLineLimit) {
  if (test::running_under_wine())
    GTEST_SKIP()
        << "wine gives a file whose access list grants only its owner (Owner Rights) the "
           "Unix mode 000, takes it for read-only and refuses to delete it, so the private "
           "result file stays behind";
  test::FixtureHome home;
  test::FakePrograms fakes({"powershell"});
  // The elevated shell reports every key backed up and deleted, as the script would.
  fakes.elevated_run_writes("120 120");
  std::vector<std::string> keys;
  for (int i = 0; i < 120; ++i)
    keys.push_back(USER_UNINSTALL_ROOT + "{" + std::to_string(100000 + i) +
                   "-Caf\xC3\xA9 Tool Uninstaller}");
  auto r = clean_registry_orphans(keys);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r.value().starts_with("Removed 120 orphaned entries")) << r.value();

  auto calls = fakes.raw_calls();
  ASSERT_EQ(calls.size(), 1u);  // one administrator prompt
  const std::vector<std::string> args(calls[0].begin() + 1, calls[0].end());
  EXPECT_TRUE(fits_command_line("powershell", args));
  EXPECT_LT(calls[0][3].size(), 4000u);
  auto ran = fakes.elevated_scripts();
  ASSERT_EQ(ran.size(), 1u);
  const std::string& script = ran[0];
  std::size_t deletes = 0;
  for (std::size_t at = script.find("reg delete "); at != std::string::npos;
       at = script.find("reg delete ", at + 1)) {
    ++deletes;
  }
  EXPECT_EQ(deletes, keys.size());
  for (const auto& k : keys) EXPECT_NE(script.find("reg delete '" + k + "' /f"), std::string::npos);
  // On a command line of its own the script would not fit.
  EXPECT_FALSE(
      fits_command_line("powershell", {"-NoProfile", "-Command", elevated_outer_script(script)}));
  // The loader runs the file only if it is the very script written.
  const std::string loader = test::read_text(fakes.scenario() + "/elevated/000000.ps1");
  EXPECT_NE(loader.find("$h -ne '" + sha256_hex(script) + "'"), std::string::npos) << loader;
  for (const auto& e : fs::directory_iterator(home.temp))
    ADD_FAILURE() << "left behind: " << e.path();
}
