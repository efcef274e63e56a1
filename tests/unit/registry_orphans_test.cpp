// Orphaned uninstall entries: the scan's lines, the key filter and the backup-then-delete script.
#include <gtest/gtest.h>

#include "lib/process.h"
#include "support/fixture.h"
#include "system/registry_orphans.h"

using namespace tolvaris;

namespace {
const std::string kKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Editor";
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
  fakes.prints("powershell", "Editor||Vendor||" + kKey + "\r\n");
  auto v = scan_registry_orphans();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].key, kKey);
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"powershell", "-NoProfile", "-Command", REGISTRY_ORPHAN_SCRIPT}));
  const std::string script = REGISTRY_ORPHAN_SCRIPT;
  EXPECT_TRUE(script.starts_with("$ErrorActionPreference='SilentlyContinue'; $paths=@('HKLM:\\SOFTWARE\\Microsoft"));
  EXPECT_TRUE(script.ends_with("$k=($_.PSPath -replace '.*Registry::',''); "
                               "\"$($_.DisplayName)||$($_.Publisher)||$k\" }"));
  EXPECT_NE(script.find("-not (Test-Path -LiteralPath $_.InstallLocation)"), std::string::npos);
}

TEST(SafeRegistryKey, RefusesWhatAShellWouldActOn) {
  struct Case {
    std::string key;
    bool safe;
  };
  const Case cases[] = {
      {kKey, true},
      {"HKEY_CURRENT_USER\\Software\\Bob's Tool", true},
      {"HKEY_CURRENT_USER\\Software\\Caf\xC3\xA9 (x86) [1]", true},
      {"HKLM\\Software\\X", false},
      {"hkey_current_user\\X", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_safe_registry_key(c.key), c.safe) << c.key;
  for (const char* bad : {"\n", "\r", "\"", "$", "%", "&", ";", "<", ">", "`", "|", "\xE2\x80\x9C", "\xE2\x80\x9D",
                          "\xE2\x80\x9E"}) {
    EXPECT_FALSE(is_safe_registry_key(kKey + bad + "x")) << bad;
  }
}

TEST(RegistryCleanScript, BacksUpEachKeyThenDeletesIt) {
  auto s = registry_clean_script("C:\\Users\\Bob's\\Desktop\\Tolvaris-Registry-Backup",
                                 {"HKEY_CURRENT_USER\\A", "HKEY_CURRENT_USER\\Bob's"});
  EXPECT_TRUE(s.starts_with("$dir='C:\\Users\\Bob''s\\Desktop\\Tolvaris-Registry-Backup'; "
                            "New-Item -ItemType Directory -Force -Path $dir | Out-Null; $i=0; "))
      << s;
  // Numbered after the highest backup already there, so no earlier backup is replaced.
  EXPECT_NE(s.find("Get-ChildItem -LiteralPath $dir -Filter 'orphan_*.reg' | ForEach-Object { if ($_.BaseName "
                   "-match '^orphan_(\\d{1,9})$') { $n=[int]$Matches[1]; if ($n -ge $i) { $i=$n+1 } } }; "),
            std::string::npos);
  EXPECT_TRUE(s.ends_with("reg export 'HKEY_CURRENT_USER\\A' \"$dir\\orphan_$i.reg\" /y | Out-Null; "
                          "reg delete 'HKEY_CURRENT_USER\\A' /f | Out-Null; $i++; "
                          "reg export 'HKEY_CURRENT_USER\\Bob''s' \"$dir\\orphan_$i.reg\" /y | Out-Null; "
                          "reg delete 'HKEY_CURRENT_USER\\Bob''s' /f | Out-Null; $i++; "))
      << s;
}

TEST(UninstallEntryKey, OnlyDirectSubKeysOfTheUninstallKeys) {
  const std::string hkcu = "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  const std::string wow = "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  struct Case {
    std::string key;
    bool ok;
  };
  const Case cases[] = {
      {kKey, true},
      {hkcu + "{A1-B2}", true},
      {wow + "Bob's Tool", true},
      {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\X", true},  // any case
      {hkcu, false},                      // the uninstall key itself
      {hkcu + "X\\Sub", false},           // deeper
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
      {"HKLM\\Software\\X", kKey + "$b"},
      {"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services"},
  };
  for (const auto& keys : nothing) {
    auto r = clean_registry_orphans(keys);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Nothing to remove.");
  }
  EXPECT_TRUE(fakes.calls().empty());
}

TEST(CleanRegistryOrphans, RemovesTheSafeKeysInOneElevatedRun) {
  test::FixtureHome home;
  test::FakePrograms fakes({"powershell"});
  const std::string backup = home.home + "/Desktop/Tolvaris-Registry-Backup";
  const std::string hkcu = "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

  auto one = clean_registry_orphans({hkcu + "A", hkcu + "`b", "HKLM\\C"});
  ASSERT_TRUE(one.ok()) << one.error();
  EXPECT_EQ(one.value(),
            "Removed 1 orphaned entry \xE2\x80\x94 a .reg backup of each is on your Desktop (Tolvaris-Registry-Backup).");
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"powershell", "-NoProfile", "-Command",
                                                elevated_outer_script(registry_clean_script(backup, {hkcu + "A"}))}));

  // Duplicates stay and count; an apostrophe is fine.
  auto three = clean_registry_orphans({hkcu + "A", hkcu + "A", hkcu + "B's"});
  ASSERT_TRUE(three.ok());
  EXPECT_EQ(three.value(), "Removed 3 orphaned entries \xE2\x80\x94 a .reg backup of each is on your Desktop "
                           "(Tolvaris-Registry-Backup).");

  fakes.prints("powershell", "", 1, "The operation was canceled by the user.\n");
  auto declined = clean_registry_orphans({kKey});
  ASSERT_FALSE(declined.ok());
  EXPECT_EQ(declined.error(), "Cancelled at the administrator prompt.");
}
