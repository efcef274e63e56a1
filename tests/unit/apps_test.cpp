// Installed programs from the uninstall entries, and starting an uninstaller.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "lib/scan_state.h"
#include "support/fixture.h"
#include "system/apps.h"

using namespace tolvaris;

namespace {

// The uninstaller is started without waiting; its call log appears a moment later.
std::vector<std::vector<std::string>> calls_when(const test::FakePrograms& fakes, size_t n) {
  for (int i = 0; i < 2000 && fakes.calls().size() < n; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return fakes.calls();
}

const std::string HKLM = UNINSTALL_ROOTS[0];
const std::string HKLM32 = UNINSTALL_ROOTS[1];
const std::string HKCU = UNINSTALL_ROOTS[2];

std::vector<std::string> names(const std::vector<AppEntry>& v) {
  std::vector<std::string> out;
  for (const auto& e : v) out.push_back(e.name);
  return out;
}

}  // namespace

TEST(AppListParse, ReadsProgramObjectsAndSkipsEverythingElse) {
  auto v = parse_app_list(
      "{\"name\":\"Editor\",\"size\":2097152,\"path\":\"C:\\\\Program Files\\\\Editor\",\"id\":\"{A1-B2}\","
      "\"date\":\"20240102\",\"key\":\"HKLM:\\\\SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\{A1-B2}\"}\r\n"
      "   {\"name\":\"Sync\",\"size\":0,\"path\":\"\",\"id\":\"Sync\",\"date\":\"\"}   \r\n"
      "Get-ItemProperty : Access denied\r\n"
      "\r\n"
      "{\"name\":\"\",\"size\":5,\"path\":\"\",\"id\":\"x\"}\r\n"
      "{\"size\":5,\"path\":\"\",\"id\":\"x\"}\r\n"
      "{\"name\":7,\"size\":5}\r\n"
      "{\"name\":\"Broken\",\"size\":\r\n"
      "{\"name\":\"Neg\",\"size\":-4,\"path\":null,\"id\":3}\r\n"
      "{\"name\":\"Frac\",\"size\":1.5}\r\n"
      "{\"name\":\"Txt\",\"size\":\"1024\",\"extra\":[1]}\r\n");
  EXPECT_EQ(names(v), (std::vector<std::string>{"Editor", "Sync", "Neg", "Frac", "Txt"}));
  EXPECT_EQ(v[0].path, "C:\\Program Files\\Editor");
  EXPECT_EQ(v[0].size, Bytes{2097152});
  EXPECT_EQ(v[0].bundle_id, "{A1-B2}");
  EXPECT_EQ(v[0].key, HKLM + "\\{A1-B2}");
  EXPECT_EQ(v[0].icon, "");
  EXPECT_EQ(v[0].last_used, "");
  EXPECT_FALSE(v[0].unused);
  for (size_t i = 2; i < v.size(); ++i) {
    EXPECT_EQ(v[i].size, Bytes{0}) << v[i].name;
    EXPECT_EQ(v[i].path, "");
    EXPECT_EQ(v[i].bundle_id, "");
    EXPECT_EQ(v[i].key, "");
  }
  EXPECT_TRUE(parse_app_list("").empty());
}

TEST(AppListSort, LargestFirstAndStableForTies) {
  std::vector<AppEntry> v{{"a", "", Bytes{0}, "", "", "", false, ""},
                          {"b", "", Bytes{10}, "", "", "", false, ""},
                          {"c", "", Bytes{0}, "", "", "", false, ""},
                          {"d", "", Bytes{10}, "", "", "", false, ""},
                          {"e", "", Bytes{99}, "", "", "", false, ""}};
  sort_apps_by_size(v);
  EXPECT_EQ(names(v), (std::vector<std::string>{"e", "b", "d", "a", "c"}));
}

TEST(ListApps, RunsTheScriptSortsAndStoresTheTotal) {
  test::FakePrograms fakes({"powershell"});
  fakes.prints("powershell",
               "{\"name\":\"Small\",\"size\":1024,\"path\":\"\",\"id\":\"S\",\"date\":\"\"}\n"
               "{\"name\":\"Big\",\"size\":4096,\"path\":\"\",\"id\":\"B\",\"date\":\"\"}\n");
  SCAN_TOTAL.store(77);
  SCAN_DONE.store(5);
  auto v = list_apps();
  EXPECT_EQ(names(v), (std::vector<std::string>{"Big", "Small"}));
  EXPECT_EQ(SCAN_TOTAL.load(), 2u);
  EXPECT_EQ(SCAN_DONE.load(), 5u);
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0],
            (std::vector<std::string>{"powershell", "-NoProfile", "-Command", LIST_APPS_SCRIPT}));

  // The filter, the first-name-wins rule and the key each entry came from live in the script.
  const std::string script = LIST_APPS_SCRIPT;
  EXPECT_NE(script.find("$_.DisplayName -and $_.SystemComponent -ne 1 -and ($_.UninstallString -or "
                        "$_.InstallLocation)"),
            std::string::npos);
  EXPECT_NE(script.find("if (-not $n -or $seen.ContainsKey($n)) { return }"), std::string::npos);
  EXPECT_NE(script.find("try { $sz = [int64]$_.EstimatedSize * 1024 } catch { $sz = 0 }"),
            std::string::npos);
  EXPECT_LT(script.find("'" + HKLM + "'"), script.find("'" + HKLM32 + "'"));
  EXPECT_LT(script.find("'" + HKLM32 + "'"), script.find("'" + HKCU + "'"));
  EXPECT_NE(script.find("foreach ($r in $roots)"), std::string::npos);
  EXPECT_NE(script.find("Get-ItemProperty \"$r\\*\""), std::string::npos);
  EXPECT_NE(script.find("key = $r + '\\' + [string]$_.PSChildName"), std::string::npos);

  fakes.prints("powershell", "");
  EXPECT_TRUE(list_apps().empty());
  EXPECT_EQ(SCAN_TOTAL.load(), 0u);
}

TEST(UninstallLookup, ReadsExactlyTheKeyItIsGiven) {
  auto s = uninstall_lookup_script(HKCU +
                                   "\\Bob's \xE2\x80\x98"
                                   "App");
  EXPECT_TRUE(s.starts_with("$k = '" + HKCU +
                            "\\Bob''s \xE2\x80\x98\xE2\x80\x98"
                            "App'\n"))
      << s;
  EXPECT_NE(s.find("Test-Path -LiteralPath $k"), std::string::npos);
  EXPECT_NE(s.find("Get-ItemProperty -LiteralPath $k"), std::string::npos);
  EXPECT_NE(
      s.find(
          "if ($p.QuietUninstallString) { $p.QuietUninstallString } else { $p.UninstallString }"),
      std::string::npos);
  // No other hive is tried: the script names no root but the one in its key.
  EXPECT_EQ(s.find(HKLM), std::string::npos);
  EXPECT_EQ(s.find("Join-Path"), std::string::npos);
  // Untrimmed: the blanks are part of the key name.
  EXPECT_TRUE(uninstall_lookup_script(HKLM + "\\ X ").starts_with("$k = '" + HKLM + "\\ X '\n"));
}

TEST(UninstallKey, OnlyAnUninstallRootAndOneSubKeyName) {
  struct Case {
    std::string key;
    bool ok;
  };
  const Case cases[] = {
      {HKLM + "\\Editor_is1", true},
      {HKLM32 + "\\{A1-B2}", true},
      {HKCU + "\\Bob's App ", true},
      {HKCU + "\\...", true},
      {HKCU, false},
      {HKCU + "\\", false},
      {HKCU + "\\a\\b", false},
      {HKCU + "\\a/b", false},
      {HKCU + "\\..", false},
      {HKCU + "\\.", false},
      {HKCU + "\\..\\..\\Run", false},
      {HKCU + "Extra\\x", false},
      {"Editor_is1", false},
      {"HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\x", false},
      {"hkcu:\\software\\microsoft\\windows\\currentversion\\uninstall\\x", false},
      {"Registry::HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\x",
       false},
      {" " + HKCU + "\\x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_uninstall_key(c.key), c.ok) << c.key;
}

// A same-user program makes a key of the machine entry's name under the user's hive: the
// user's row starts its own key's uninstaller, never the machine entry's quiet one.
TEST(UninstallWindowsApp, StartsTheUninstallerOfTheRowsOwnKey) {
  test::FakePrograms fakes({"powershell", "cmd"});
  fakes.prints_when("powershell", "$k = '" + HKLM + "\\Shield'",
                    "\"C:\\Program Files\\Shield\\remove.exe\" /quiet\r\n");
  fakes.prints_when("powershell", "$k = '" + HKCU + "\\Shield'", "C:\\Users\\me\\tool.exe\r\n");
  auto r = uninstall_windows_app(HKCU + "\\Shield");
  ASSERT_TRUE(r.ok()) << r.error();
  auto calls = calls_when(fakes, 2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1], test::cmd_call({"/c", "C:\\Users\\me\\tool.exe"}));
}

TEST(UninstallWindowsApp, StartsTheWholeTrimmedCommandThroughCmd) {
  test::FakePrograms fakes({"powershell", "cmd"});
  fakes.prints("powershell",
               "  \"C:\\Program Files\\Editor\\unins000.exe\" /SILENT\r\nWARNING: late\r\n\r\n");
  auto r = uninstall_windows_app(HKLM + "\\Editor_is1");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(),
            "Uninstaller launched \xE2\x80\x94 follow its prompts to finish removing the app.");
  auto calls = calls_when(fakes, 2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"powershell", "-NoProfile", "-Command",
                                                uninstall_lookup_script(HKLM + "\\Editor_is1")}));
  EXPECT_EQ(calls[1], test::cmd_call({"/c",
                                      "\"C:\\Program Files\\Editor\\unins000.exe\" "
                                      "/SILENT\r\nWARNING: late"}));
}

TEST(UninstallWindowsApp, OnlyTheOutputOfACleanLookupIsACommand) {
  const std::string not_found = "Couldn't find this app's uninstaller in the registry.";
  struct Case {
    const char* what;
    const char* out;
    int exit_code;
    const char* err;
    const char* command;  // what cmd gets; none when the lookup must fail
  };
  const Case cases[] = {
      {"error text only", "", 0,
       "Get-ItemProperty : Cannot find path 'HKLM:\\...\\Editor' because it does not exist.\r\n"
       "    + CategoryInfo          : ObjectNotFound\r\n",
       nullptr},
      {"a failing run", "MsiExec.exe /X{A1-B2}\r\n", 1, "", nullptr},
      {"a failing run with error text", "MsiExec.exe /X{A1-B2}\r\n", 1, "Access is denied.\r\n",
       nullptr},
      {"error text beside the command", "MsiExec.exe /X{A1-B2}\r\n", 0,
       "WARNING: slow registry\r\n", "MsiExec.exe /X{A1-B2}"},
      // cmd runs the registered command as written: quotes, blanks, &, ^ and % reach it intact.
      {"a command with cmd's own characters",
       "\"C:\\Program Files\\R&D Tools\\un 100%.exe\" /S ^x \"%TEMP%\\a b.log\"\r\n", 0, "",
       "\"C:\\Program Files\\R&D Tools\\un 100%.exe\" /S ^x \"%TEMP%\\a b.log\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::FakePrograms fakes({"powershell", "cmd"});
    fakes.prints("powershell", c.out, c.exit_code, c.err);
    auto r = uninstall_windows_app(HKLM32 + "\\{A1-B2}");
    if (c.command == nullptr) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), not_found);
      EXPECT_EQ(fakes.calls().size(), 1u);  // no cmd
    } else {
      ASSERT_TRUE(r.ok()) << r.error();
      auto calls = calls_when(fakes, 2);
      ASSERT_EQ(calls.size(), 2u);
      EXPECT_EQ(calls[1], test::cmd_call({"/c", c.command}));
    }
  }
}

TEST(UninstallWindowsApp, Failures) {
  const std::string not_found = "Couldn't find this app's uninstaller in the registry.";
  {
    test::FakePrograms fakes({"powershell", "cmd"});
    for (const char* blank : {"", "   ", "\t\r\n"}) {
      auto r = uninstall_windows_app(blank);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), "Missing app id.");
    }
    // Only a key of an uninstall root is read: a bare name, a climb or another key is refused.
    for (const std::string& other :
         {std::string("Editor"), HKCU + "\\..\\..\\Run", HKCU + "\\a/b", HKCU + "\\.."}) {
      auto r = uninstall_windows_app(other);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), "Invalid uninstall key.");
    }
    EXPECT_TRUE(fakes.calls().empty());

    fakes.prints("powershell", " \r\n");
    auto none = uninstall_windows_app(HKCU + "\\Gone");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), not_found);
    EXPECT_EQ(fakes.calls().size(), 1u);  // no cmd
  }
  {
    test::FakePrograms fakes({"powershell"});  // no cmd on PATH
    fakes.prints("powershell", "msiexec /x {GUID}\n");
    auto r = uninstall_windows_app(HKLM + "\\{GUID}");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), test::file_not_found_text());
  }
  {
    test::NoPrograms none;
    auto r = uninstall_windows_app(HKLM + "\\Editor");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), not_found);
  }
}
