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
      "Caf\xC3\xA9 \xC3\x89"
      "dit  Vendor.Cafe   1.0      1.1        winget",
      "No Version Vendor.NoVer            3.0        winget",
      "3 upgrades available.",
  }));
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].name, "Photo Tool");
  EXPECT_EQ(v[0].id, "Vendor.Photo");
  EXPECT_EQ(v[0].current, "2.4.0");
  EXPECT_EQ(v[0].available, "2.5.1");
  EXPECT_EQ(v[0].manager, "winget");
  // Accented letters are one character each, so the row stays aligned with the header.
  EXPECT_EQ(v[1].name,
            "Caf\xC3\xA9 \xC3\x89"
            "dit");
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

TEST(WingetUpgrades, TheFirstLineThatIsNoRowEndsTheTable) {
  const std::string header = "Name       Id            Version  Available  Source";
  const std::string row = "Photo Tool Vendor.Photo   2.4.0    2.5.1      winget";
  const std::string later = "Later Tool Vendor.Later   1.0      1.1        winget";
  const char* enders[] = {
      "",
      "   ",
      "1 upgrades available.",
      "No Avail   Vendor.NoAv    1.0",
      "           Vendor.NoName 1.0    2.0        winget",
      // long enough to fill every column when cut like a row
      "The following packages have an upgrade available, but require explicit targeting for upgrade:",
      "Name  Id  Version  Available  Source",
  };
  for (const char* ender : enders) {
    SCOPED_TRACE(std::string("[") + ender + "]");
    auto v = parse_winget_upgrades(table({header, std::string(51, '-'), row, ender, later}));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].id, "Vendor.Photo");
  }
}

TEST(WingetUpgrades, RecordedOutputWithPinnedAndExplicitSections) {
  // What winget upgrade --include-unknown prints when some packages need explicit targeting.
  const std::string output =
      "   - \r   \\ \r   | \r   / \r"
      "Name                           Id                            Version       Available     Source\r\n"
      "-----------------------------------------------------------------------------------------------\r\n"
      "Git                            Git.Git                       2.42.0.2      2.43.0        winget\r\n"
      "Microsoft Visual Studio Code   Microsoft.VisualStudioCode    1.84.2        1.85.1        winget\r\n"
      "Notepad++                      Notepad++.Notepad++           Unknown       8.6           winget\r\n"
      "3 upgrades available.\r\n"
      "\r\n"
      "1 package(s) have pins that prevent upgrade. Use the 'winget pin' command to view and edit pins. Using "
      "the --include-pinned argument may show more results.\r\n"
      "The following packages have an upgrade available, but require explicit targeting for upgrade:\r\n"
      "Name                           Id                            Version       Available     Source\r\n"
      "-----------------------------------------------------------------------------------------------\r\n"
      "Discord                        Discord.Discord               1.0.9013      1.0.9028      winget\r\n";
  auto v = parse_winget_upgrades(output);
  std::vector<std::string> ids;
  for (const auto& u : v) ids.push_back(u.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"Git.Git", "Microsoft.VisualStudioCode",
                                           "Notepad++.Notepad++"}));
  EXPECT_EQ(v[1].name, "Microsoft Visual Studio Code");
  EXPECT_EQ(v[2].current, "Unknown");
  EXPECT_EQ(v[2].available, "8.6");

  // The same sections without the blank line and the count in between.
  auto tight = parse_winget_upgrades(
      "Name       Id            Version  Available  Source\r\n"
      "---------------------------------------------------\r\n"
      "Photo Tool Vendor.Photo   2.4.0    2.5.1      winget\r\n"
      "The following packages have an upgrade available, but require explicit targeting for upgrade:\r\n"
      "Name       Id            Version  Available  Source\r\n"
      "---------------------------------------------------\r\n"
      "Pinned One Vendor.Pinned  1.0      2.0        winget\r\n");
  ASSERT_EQ(tight.size(), 1u);
  EXPECT_EQ(tight[0].id, "Vendor.Photo");
}

TEST(WingetUpgrades, NoHeaderNoUpdates) {
  EXPECT_TRUE(parse_winget_upgrades("").empty());
  EXPECT_TRUE(
      parse_winget_upgrades("No installed package found matching input criteria.\r\n").empty());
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
  EXPECT_EQ(calls[0], (std::vector<std::string>{"winget", "upgrade", "--include-unknown",
                                                "--accept-source-agreements"}));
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
  EXPECT_EQ(calls[0], (std::vector<std::string>{"powershell", "-NoProfile", "-Command",
                                                DRIVER_UPDATES_SCRIPT}));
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
  EXPECT_EQ(calls[0], (std::vector<std::string>{"winget", "upgrade", "--id", "Vendor.Photo Tool",
                                                "--silent", "--accept-source-agreements",
                                                "--accept-package-agreements"}));

  fakes.prints("winget", "progress...\n", 1, "  Installer failed with exit code 1603\n");
  auto failed = update_software("Vendor.Photo", "winget");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Installer failed with exit code 1603");
}

TEST(UpdateSoftware, AFailureSaysWhatWingetPrinted) {
  struct Case {
    const char* what;
    const char* out;
    int exit_code;
    const char* err;
    const char* error;
  };
  const Case cases[] = {
      {"standard error first", "progress...\n", 1, "  Installer failed with exit code 1603\n",
       "Installer failed with exit code 1603"},
      // winget writes its own errors to standard output.
      {"standard output when stderr is blank",
       "No available upgrade found.\r\nNo newer package versions are available from the configured sources.\r\n",
       43, " \n",
       "No available upgrade found.\r\nNo newer package versions are available from the configured sources."},
      {"nothing printed at all", "", 2, "", "winget failed with exit code 2"},
      {"blanks only", " \r\n ", 3, "\t", "winget failed with exit code 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::FakePrograms fakes({"winget"});
    fakes.prints("winget", c.out, c.exit_code, c.err);
    auto r = update_software("Vendor.Photo", "winget");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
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
  for (int i = 0; i < 2000 && fakes.calls().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
