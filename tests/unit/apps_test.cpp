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

std::vector<std::string> names(const std::vector<AppEntry>& v) {
  std::vector<std::string> out;
  for (const auto& e : v) out.push_back(e.name);
  return out;
}

}  // namespace

TEST(AppListParse, ReadsProgramObjectsAndSkipsEverythingElse) {
  auto v = parse_app_list(
      "{\"name\":\"Editor\",\"size\":2097152,\"path\":\"C:\\\\Program Files\\\\Editor\",\"id\":\"{A1-B2}\","
      "\"date\":\"20240102\"}\r\n"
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
  EXPECT_EQ(v[0].icon, "");
  EXPECT_EQ(v[0].last_used, "");
  EXPECT_FALSE(v[0].unused);
  for (size_t i = 2; i < v.size(); ++i) {
    EXPECT_EQ(v[i].size, Bytes{0}) << v[i].name;
    EXPECT_EQ(v[i].path, "");
    EXPECT_EQ(v[i].bundle_id, "");
  }
  EXPECT_TRUE(parse_app_list("").empty());
}

TEST(AppListSort, LargestFirstAndStableForTies) {
  std::vector<AppEntry> v{{"a", "", Bytes{0}, "", "", "", false},
                          {"b", "", Bytes{10}, "", "", "", false},
                          {"c", "", Bytes{0}, "", "", "", false},
                          {"d", "", Bytes{10}, "", "", "", false},
                          {"e", "", Bytes{99}, "", "", "", false}};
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

  // The filter and the first-name-wins rule live in the script.
  const std::string script = LIST_APPS_SCRIPT;
  EXPECT_NE(script.find("$_.DisplayName -and $_.SystemComponent -ne 1 -and ($_.UninstallString -or "
                        "$_.InstallLocation)"),
            std::string::npos);
  EXPECT_NE(script.find("if (-not $n -or $seen.ContainsKey($n)) { return }"), std::string::npos);
  EXPECT_NE(script.find("try { $sz = [int64]$_.EstimatedSize * 1024 } catch { $sz = 0 }"),
            std::string::npos);
  EXPECT_LT(script.find("'HKLM:\\SOFTWARE\\Microsoft"),
            script.find("'HKLM:\\SOFTWARE\\WOW6432Node"));
  EXPECT_LT(script.find("'HKLM:\\SOFTWARE\\WOW6432Node"), script.find("'HKCU:\\SOFTWARE"));

  fakes.prints("powershell", "");
  EXPECT_TRUE(list_apps().empty());
  EXPECT_EQ(SCAN_TOTAL.load(), 0u);
}

TEST(UninstallLookup, TheIdIsQuotedOnTheFirstLine) {
  auto s = uninstall_lookup_script(
      "Bob's \xE2\x80\x98"
      "App");
  EXPECT_TRUE(
      s.starts_with("$id = 'Bob''s \xE2\x80\x98\xE2\x80\x98"
                    "App'\n"))
      << s;
  EXPECT_NE(s.find("$k = Join-Path $h $id"), std::string::npos);
  EXPECT_NE(s.find("Test-Path -LiteralPath $k"), std::string::npos);
  EXPECT_NE(
      s.find(
          "if ($p.QuietUninstallString) { $p.QuietUninstallString } else { $p.UninstallString }"),
      std::string::npos);
  // Untrimmed: the blanks are part of the key name.
  EXPECT_TRUE(uninstall_lookup_script(" X ").starts_with("$id = ' X '\n"));
}

TEST(UninstallWindowsApp, StartsTheWholeTrimmedCommandThroughCmd) {
  test::FakePrograms fakes({"powershell", "cmd"});
  fakes.prints("powershell",
               "  \"C:\\Program Files\\Editor\\unins000.exe\" /SILENT\r\nWARNING: late\r\n\r\n");
  auto r = uninstall_windows_app("Editor_is1");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(),
            "Uninstaller launched \xE2\x80\x94 follow its prompts to finish removing the app.");
  auto calls = calls_when(fakes, 2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"powershell", "-NoProfile", "-Command",
                                                uninstall_lookup_script("Editor_is1")}));
  EXPECT_EQ(calls[1], (std::vector<std::string>{
                          "cmd", "/c",
                          "\"C:\\Program Files\\Editor\\unins000.exe\" /SILENT\r\nWARNING: late"}));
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::FakePrograms fakes({"powershell", "cmd"});
    fakes.prints("powershell", c.out, c.exit_code, c.err);
    auto r = uninstall_windows_app("{A1-B2}");
    if (c.command == nullptr) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), not_found);
      EXPECT_EQ(fakes.calls().size(), 1u);  // no cmd
    } else {
      ASSERT_TRUE(r.ok()) << r.error();
      auto calls = calls_when(fakes, 2);
      ASSERT_EQ(calls.size(), 2u);
      EXPECT_EQ(calls[1], (std::vector<std::string>{"cmd", "/c", c.command}));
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
    // A key name holds no separator: such an id could only reach another key.
    for (const char* climbing : {"..\\..\\Run", "a/b", ".."}) {
      auto r = uninstall_windows_app(climbing);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), not_found);
    }
    EXPECT_TRUE(fakes.calls().empty());

    fakes.prints("powershell", " \r\n");
    auto none = uninstall_windows_app("Gone");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), not_found);
    EXPECT_EQ(fakes.calls().size(), 1u);  // no cmd
  }
  {
    test::FakePrograms fakes({"powershell"});  // no cmd on PATH
    fakes.prints("powershell", "msiexec /x {GUID}\n");
    auto r = uninstall_windows_app("{GUID}");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "No such file or directory");
  }
  {
    test::TempDir empty;
    test::EnvGuard env;
    env.set("PATH", empty.path());
    auto r = uninstall_windows_app("Editor");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), not_found);
  }
}
