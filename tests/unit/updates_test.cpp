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
  // Wide characters take two columns each, as winget pads them.
  EXPECT_EQ(winget_cell("\xE5\xBE\xAE\xE4\xBF\xA1 WeChat  Tencent.WeChat", 0, 12),
            "\xE5\xBE\xAE\xE4\xBF\xA1 WeChat");
  EXPECT_EQ(winget_cell("\xE5\xBE\xAE\xE4\xBF\xA1 WeChat  Tencent.WeChat", 13, 99),
            "Tencent.WeChat");
  // A combining accent belongs to the letter before it.
  EXPECT_EQ(winget_cell("Cafe\xCC\x81 x", 0, 4), "Cafe\xCC\x81");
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
  const std::string enders[] = {
      "",
      "   ",
      "1 upgrades available.",
      "No Avail   Vendor.NoAv    1.0",
      "           Vendor.NoName 1.0    2.0        winget",
      // long enough to fill every column when cut like a row
      "The following packages have an upgrade available, but require explicit targeting for upgrade:",
      // the header of a next table, known by the separator under it
      "Name       Id            Version  Available  Source\r\n" + std::string(51, '-'),
  };
  for (const auto& ender : enders) {
    SCOPED_TRACE("[" + ender + "]");
    auto v = parse_winget_upgrades(
        table({header, std::string(51, '-'), row, std::string(ender), later}));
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
  // Listed only because of --include-unknown; the others without it.
  EXPECT_EQ(v[2].include_unknown, true);
  EXPECT_EQ(v[0].include_unknown, false);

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

TEST(WingetUpgrades, NoTableNoUpdates) {
  EXPECT_TRUE(parse_winget_upgrades("").empty());
  EXPECT_TRUE(
      parse_winget_upgrades("No installed package found matching input criteria.\r\n").empty());
  // Words like a header, but no separator under them: no table.
  EXPECT_TRUE(parse_winget_upgrades(table({"Nom   ID   Version   Disponible   Source",
                                           "Photo Vendor.Photo 2.4 2.5 winget"}))
                  .empty());
}

// Recorded as winget prints its table in other display languages: the header in the language,
// every cell padded by display width (an East Asian wide character takes two columns).
TEST(WingetUpgrades, ReadsTablesInAnyLanguage) {
  struct Case {
    const char* language;
    std::string output;
    std::vector<std::vector<std::string>> rows;  // name, id, current, available
  };
  const Case cases[] = {
      {"German",
       "   - \r   \\ \r"
       "Name         ID                  Version Verf\xC3\xBCgbar Quelle\r\n"
       "---------------------------------------------------------\r\n"
       "Caf\xC3\xA9 Manager Vendor.CafeManager  1.0.2   1.1.0     winget\r\n"
       "\xE5\xBE\xAE\xE4\xBF\xA1 WeChat  Tencent.WeChat      3.9.8   3.9.12    winget\r\n"
       "Notepad++    Notepad++.Notepad++ Unknown 8.6       winget\r\n"
       "3 Aktualisierungen verf\xC3\xBCgbar.\r\n",
       {{"Caf\xC3\xA9 Manager", "Vendor.CafeManager", "1.0.2", "1.1.0"},
        {"\xE5\xBE\xAE\xE4\xBF\xA1 WeChat", "Tencent.WeChat", "3.9.8", "3.9.12"},
        {"Notepad++", "Notepad++.Notepad++", "Unknown", "8.6"}}},
      {"Japanese",
       // 名前 ID バージョン 利用可能 ソース
       "\xE5\x90\x8D\xE5\x89\x8D ID             "
       "\xE3\x83\x90\xE3\x83\xBC\xE3\x82\xB8\xE3\x83\xA7\xE3\x83\xB3 "
       "\xE5\x88\xA9\xE7\x94\xA8\xE5\x8F\xAF\xE8\x83\xBD "
       "\xE3\x82\xBD\xE3\x83\xBC\xE3\x82\xB9\r\n"
       "----------------------------------------------\r\n"
       "\xE5\xBE\xAE\xE4\xBF\xA1 Tencent.WeChat 3.9.8      3.9.12   winget\r\n"
       "Git  Git.Git        2.42.0     2.43.0   winget\r\n",
       {{"\xE5\xBE\xAE\xE4\xBF\xA1", "Tencent.WeChat", "3.9.8", "3.9.12"},
        {"Git", "Git.Git", "2.42.0", "2.43.0"}}},
      {"Korean, a header word with a blank inside",
       // 이름 ID 버전 사용 가능 원본
       "\xEC\x9D\xB4\xEB\xA6\x84     ID              \xEB\xB2\x84\xEC\xA0\x84   "
       "\xEC\x82\xAC\xEC\x9A\xA9 \xEA\xB0\x80\xEB\x8A\xA5 \xEC\x9B\x90\xEB\xB3\xB8\r\n"
       "------------------------------------------------\r\n"
       "Git      Git.Git         2.42.0 2.43.0    winget\r\n"
       "\xEC\xB9\xB4\xEC\xB9\xB4\xEC\x98\xA4\xED\x86\xA1 Kakao.KakaoTalk 3.1    3.2       "
       "winget\r\n",
       {{"Git", "Git.Git", "2.42.0", "2.43.0"},
        {"\xEC\xB9\xB4\xEC\xB9\xB4\xEC\x98\xA4\xED\x86\xA1", "Kakao.KakaoTalk", "3.1", "3.2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    auto v = parse_winget_upgrades(c.output);
    std::vector<std::vector<std::string>> rows;
    for (const auto& u : v) rows.push_back({u.name, u.id, u.current, u.available});
    EXPECT_EQ(rows, c.rows);
    for (const auto& u : v) {
      EXPECT_EQ(u.manager, "winget");
      EXPECT_TRUE(u.updatable);
      EXPECT_EQ(u.include_unknown, u.current == "Unknown");
    }
  }
}

TEST(WingetUpgrades, AnIdCutWithAnEllipsisIsListedButNotOffered) {
  // Redirected, winget draws its table 119 columns wide and cuts the widest cells with "…".
  const std::string output =
      "Name                                      Id                                         Version       Available     Source\r\n"
      "-----------------------------------------------------------------------------------------------------------------------\r\n"
      "Microsoft Visual C++ 2015-2022 Redistrib\xE2\x80\xA6 Microsoft.VCRedist.2015+.x64               14.38.33130.0 14.40.33810.0 winget\r\n"
      "Microsoft Windows Desktop Runtime - 6.0.\xE2\x80\xA6 Microsoft.DotNet.DesktopRuntime.6.Preview\xE2\x80\xA6 6.0.25        6.0.36        winget\r\n"
      "Git                                       Git.Git                                    2.42.0.2      2.43.0        winget\r\n";
  auto v = parse_winget_upgrades(output);
  ASSERT_EQ(v.size(), 3u);
  // A cut name is only a shorter name: the row can still be updated by its id.
  EXPECT_EQ(v[0].name, "Microsoft Visual C++ 2015-2022 Redistrib\xE2\x80\xA6");
  EXPECT_EQ(v[0].id, "Microsoft.VCRedist.2015+.x64");
  EXPECT_TRUE(v[0].updatable);
  EXPECT_EQ(v[1].id, "Microsoft.DotNet.DesktopRuntime.6.Preview\xE2\x80\xA6");
  EXPECT_FALSE(v[1].updatable);
  EXPECT_EQ(v[1].available, "6.0.36");
  EXPECT_TRUE(v[2].updatable);
  EXPECT_EQ(v[2].current, "2.42.0.2");
}

// The Update button is offered exactly for the ids update_software takes.
TEST(WingetUpgrades, OfferedExactlyWhenUpdateSoftwareTakesTheId) {
  const std::string output =
      "Name        Id                  Version Available Source\r\n"
      "------------------------------------------------------------\r\n"
      "Git         Git.Git             2.42.0  2.43.0    winget\r\n"
      "Dash Tool   -Vendor.Tool        1.0     1.1       winget\r\n"
      "Options     --id=Other          1.0     1.1       winget\r\n"
      "Cut Inside  Vendor\xE2\x80\xA6Tool         1.0     1.1       winget\r\n"
      "Cut End     Vendor.Long\xE2\x80\xA6        1.0     1.1       winget\r\n"
      "Hyphenated  Vendor.Tool-Beta    1.0     1.1       winget\r\n";
  auto v = parse_winget_upgrades(output);
  ASSERT_EQ(v.size(), 6u);
  test::FakePrograms fakes({"winget"});
  for (const auto& u : v) {
    SCOPED_TRACE(u.id);
    auto r = update_software(u.id, u.manager, u.include_unknown);
    EXPECT_EQ(u.updatable, r.ok()) << (r.ok() ? r.value() : r.error());
    if (!r.ok()) {
      EXPECT_EQ(r.error(), "Invalid package id.");
    }
  }
  std::vector<bool> offered;
  for (const auto& u : v) offered.push_back(u.updatable);
  EXPECT_EQ(offered, (std::vector<bool>{true, false, false, false, false, true}));
}

TEST(SoftwareUpdates, ReadsAGermanTableThroughTheFake) {
  test::FakePrograms fakes({"winget"});
  fakes.prints("winget",
               "   - \r   \\ \r   | \r   / \r"
               "Name         ID                  Version Verf\xC3\xBCgbar Quelle\r\n"
               "---------------------------------------------------------\r\n"
               "\xE5\xBE\xAE\xE4\xBF\xA1 WeChat  Tencent.WeChat      3.9.8   3.9.12    winget\r\n"
               "1 Aktualisierungen verf\xC3\xBCgbar.\r\n");
  auto v = software_updates();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].id, "Tencent.WeChat");
  EXPECT_EQ(v[0].current, "3.9.8");
  EXPECT_EQ(v[0].available, "3.9.12");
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

TEST(SystemUpdates, ErrorTextIsNoDriver) {
  test::FakePrograms fakes({"powershell"});
  fakes.prints("powershell", "Vendor - Net - 4.5\r\n", 0,
               "WARNING: The Windows Update service is not running.\r\n");
  auto v = system_updates();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].name, "Vendor - Net - 4.5");

  fakes.prints("powershell", "Vendor - Net - 4.5\r\n", 1,
               "New-Object : Retrieving the COM class factory failed.\r\n");
  EXPECT_TRUE(system_updates().empty());
}

TEST(UpdateSoftware, RunsWingetWithTheExactIdAsOneArgument) {
  test::FakePrograms fakes({"winget"});
  auto ok = update_software("Vendor.Photo Tool", "winget", false);
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok.value(), "Updated Vendor.Photo Tool.");
  auto unknown = update_software("Notepad++.Notepad++", "winget", true);
  ASSERT_TRUE(unknown.ok()) << unknown.error();
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"winget", "upgrade", "--id", "Vendor.Photo Tool",
                                                "--exact", "--silent", "--accept-source-agreements",
                                                "--accept-package-agreements"}));
  // A package listed only because its version is unknown needs the flag to be upgraded too.
  EXPECT_EQ(calls[1],
            (std::vector<std::string>{"winget", "upgrade", "--id", "Notepad++.Notepad++", "--exact",
                                      "--include-unknown", "--silent", "--accept-source-agreements",
                                      "--accept-package-agreements"}));

  fakes.prints("winget", "progress...\n", 1, "  Installer failed with exit code 1603\n");
  auto failed = update_software("Vendor.Photo", "winget", false);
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
    auto r = update_software("Vendor.Photo", "winget", false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(UpdateSoftware, RefusesBeforeStartingAnything) {
  test::FakePrograms fakes({"winget"});
  for (const char* manager : {"winget ", "Winget", "brew", ""}) {
    auto r = update_software("Vendor.Photo", manager, false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Unsupported package manager on this platform.");
  }
  // An id that winget would read as one of its options, or one its table cut short.
  for (const char* id : {"-h", "--silent", "--id=Other", "Microsoft.DotNet.Desktop\xE2\x80\xA6"}) {
    auto r = update_software(id, "winget", false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Invalid package id.");
  }
  EXPECT_TRUE(fakes.calls().empty());

  test::NoPrograms none;
  auto missing = update_software("Vendor.Photo", "winget", false);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), test::file_not_found_text());
}

TEST(OpenSystemUpdater, StartsCmdWithOneArgument) {
  test::FakePrograms fakes({"cmd"});
  ASSERT_TRUE(open_system_updater().ok());
  for (int i = 0; i < 2000 && fakes.calls().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], test::cmd_call({"/c start ms-settings:windowsupdate"}));

  test::NoPrograms none;
  auto missing = open_system_updater();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), test::file_not_found_text());
}
