// winget's upgrade table, driver updates, installing one update and the settings page.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/fixture.h"
#include "system/updates.h"

using namespace tolvaris;

namespace {

std::string table(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

}  // namespace

TEST(WingetCell, CutsByCharactersAndTrims) {
  EXPECT_EQ(winget_cell("Photo Tool Vendor.Photo", 0, 11), "Photo Tool");
  EXPECT_EQ(winget_cell("ab", 2, 5), "");  // start at the end
  EXPECT_EQ(winget_cell("abcdef", 3, 3), "");
  EXPECT_EQ(winget_cell("abcdef", 4, 2), "");
  EXPECT_EQ(winget_cell("abc  ", 1, 99), "bc");
  EXPECT_EQ(winget_cell("\xC3\xA9t\xC3\xA9 x", 0, 3), "\xC3\xA9t\xC3\xA9");
}

TEST(WingetUpgrades, ReadsRowsUnderTheHeaderColumns) {
  const std::string header = "Name       Id            Version  Available  Source";
  ASSERT_EQ(header.find("Id"), 11u);
  ASSERT_EQ(header.find("Available"), 34u);
  auto v = parse_winget_upgrades(table({
      "   - \\ ",
      header,
      "---------------------------------------------------",
      "Photo Tool Vendor.Photo   2.4.0    2.5.1      winget",
      "",
      "Caf\xC3\xA9 \xC3\x89" "dit  Vendor.Cafe   1.0      1.1        winget",
      "No Version Vendor.NoVer            3.0        winget",
      "No Avail   Vendor.NoAv    1.0",
      "           Vendor.NoName 1.0    2.0        winget",
      "3 upgrades available.",
  }));
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].name, "Photo Tool");
  EXPECT_EQ(v[0].id, "Vendor.Photo");
  EXPECT_EQ(v[0].current, "2.4.0");
  EXPECT_EQ(v[0].available, "2.5.1");
  EXPECT_EQ(v[0].manager, "winget");
  // Accented letters are one character each, so the row stays aligned with the header.
  EXPECT_EQ(v[1].name, "Caf\xC3\xA9 \xC3\x89" "dit");
  EXPECT_EQ(v[1].id, "Vendor.Cafe");
  EXPECT_EQ(v[1].available, "1.1");
  EXPECT_EQ(v[2].name, "No Version");
  EXPECT_EQ(v[2].current, "");
  EXPECT_EQ(v[2].available, "3.0");
}

TEST(WingetUpgrades, WithoutSourceTheLastColumnRunsToTheEnd) {
  auto v = parse_winget_upgrades(table({
      "Name       Id            Version  Available",
      "--------------------------------------------",
      "Photo Tool Vendor.Photo   2.4.0    2.5.1 beta  ",
  }));
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].available, "2.5.1 beta");
}

TEST(WingetUpgrades, ColumnsStartAfterTheProgressSpinner) {
  auto v = parse_winget_upgrades(table({
      "   - \r   \\ \r   | \rName       Id            Version  Available  Source",
      "---------------------------------------------------",
      "Photo Tool Vendor.Photo   2.4.0    2.5.1      winget",
  }));
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].name, "Photo Tool");
  EXPECT_EQ(v[0].id, "Vendor.Photo");
  EXPECT_EQ(v[0].available, "2.5.1");
}

TEST(WingetUpgrades, OnlyTheFirstHeaderSetsTheColumns) {
  auto v = parse_winget_upgrades(table({
      "Name       Id            Version  Available  Source",
      "---------------------------------------------------",
      "Photo Tool Vendor.Photo   2.4.0    2.5.1      winget",
      "Name  Id  Version  Available",
      "----------------------------",
      "Pinned One Vendor.Pinned  1.0      2.0        winget",
  }));
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[1].id, "Vendor.Pinned");
}

TEST(WingetUpgrades, NoHeaderNoUpdates) {
  EXPECT_TRUE(parse_winget_upgrades("").empty());
  EXPECT_TRUE(parse_winget_upgrades("No installed package found matching input criteria.\r\n").empty());
  EXPECT_TRUE(parse_winget_upgrades(table({"Nom   ID   Version   Disponible   Source",
                                           "Photo Vendor.Photo 2.4 2.5 winget"}))
                  .empty());
}

TEST(SoftwareUpdates, RunsWingetUpgrade) {
  test::FakePrograms fakes({"winget"});
  fakes.prints("winget", table({"Name       Id            Version  Available  Source",
                                "---------------------------------------------------",
                                "Photo Tool Vendor.Photo   2.4.0    2.5.1      winget"}));
  auto v = software_updates();
  ASSERT_EQ(v.size(), 1u);
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"winget", "upgrade", "--include-unknown", "--accept-source-agreements"}));
}

TEST(SystemUpdates, OneDriverPerNonBlankLine) {
  test::FakePrograms fakes({"powershell"});
  fakes.prints("powershell", "\r\n  Vendor - Display - 1.2.3  \r\n\r\nVendor - Net - 4.5\n");
  auto v = system_updates();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].name, "Vendor - Display - 1.2.3");
  EXPECT_EQ(v[0].detail, "via Windows Update");
  EXPECT_EQ(v[0].kind, "driver");
  EXPECT_EQ(v[1].name, "Vendor - Net - 4.5");
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"powershell", "-NoProfile", "-Command", DRIVER_UPDATES_SCRIPT}));
  const std::string script = DRIVER_UPDATES_SCRIPT;
  EXPECT_NE(script.find("New-Object -ComObject Microsoft.Update.Session"), std::string::npos);
  EXPECT_NE(script.find("\"IsInstalled=0 and Type='Driver'\""), std::string::npos);
  EXPECT_TRUE(script.ends_with("catch{ '' }"));
  EXPECT_TRUE(parse_driver_updates("").empty());
  EXPECT_TRUE(parse_driver_updates("\r\n   \n").empty());
}

TEST(UpdateSoftware, RunsWingetWithTheIdAsOneArgument) {
  test::FakePrograms fakes({"winget"});
  auto ok = update_software("Vendor.Photo Tool", "winget");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok.value(), "Updated Vendor.Photo Tool.");
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"winget", "upgrade", "--id", "Vendor.Photo Tool", "--silent",
                                                "--accept-source-agreements", "--accept-package-agreements"}));

  fakes.prints("winget", "progress...\n", 1, "  Installer failed with exit code 1603\n");
  auto failed = update_software("Vendor.Photo", "winget");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Installer failed with exit code 1603");

  fakes.prints("winget", "No applicable upgrade found.\n", 2, " \n");  // blank error output
  auto silent = update_software("Vendor.Photo", "winget");
  ASSERT_FALSE(silent.ok());
  EXPECT_EQ(silent.error(), "");
}

TEST(UpdateSoftware, RefusesBeforeStartingAnything) {
  test::FakePrograms fakes({"winget"});
  for (const char* manager : {"winget ", "Winget", "brew", ""}) {
    auto r = update_software("Vendor.Photo", manager);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Unsupported package manager on this platform.");
  }
  // An id that winget would read as one of its options.
  for (const char* id : {"-h", "--silent", "--id=Other"}) {
    auto r = update_software(id, "winget");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Invalid package id.");
  }
  EXPECT_TRUE(fakes.calls().empty());

  test::TempDir empty;
  test::EnvGuard env;
  env.set("PATH", empty.path());
  auto missing = update_software("Vendor.Photo", "winget");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(OpenSystemUpdater, StartsCmdWithOneArgument) {
  test::FakePrograms fakes({"cmd"});
  ASSERT_TRUE(open_system_updater().ok());
  for (int i = 0; i < 2000 && fakes.calls().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"cmd", "/c start ms-settings:windowsupdate"}));

  test::TempDir empty;
  test::EnvGuard env;
  env.set("PATH", empty.path());
  auto missing = open_system_updater();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");
}
