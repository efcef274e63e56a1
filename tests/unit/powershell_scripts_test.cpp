// Every PowerShell script the commands run, collected by calling every command of the table
// with fake outside programs: each run is in the runner's form with UTF-8 output first. With
// TOLVARIS_PS_SCRIPTS_OUT set, every script (the elevated ones decoded) is written into that
// folder for the grammar check (tests/ps-grammar).
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "commands/command_table.h"
#include "lib/process.h"
#include "support/call.h"
#include "support/fixture.h"

namespace tolvaris {
namespace {

using nlohmann::json;

const std::string UNINSTALL =
    "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Argument bodies for one command: every text argument takes each of the values (the kinds and
// ids the commands tell apart, and names with apostrophes, typographic quotes and non-ASCII
// letters), every flag both values.
std::vector<json> argument_sets(const CommandRow& row, const std::string& home) {
  bool has_text = false, has_flag = false;
  for (const auto& a : row.args) {
    has_text = has_text || a.kind == ArgKind::Text;
    has_flag = has_flag || a.kind == ArgKind::Flag;
  }
  std::vector<std::string> texts = {
      "O'Brien O\xE2\x80\x99Neil \xE2\x80\x9Cx\xE2\x80\x9D Caf\xC3\xA9 \xE5\xBE\xAE\xE4\xBF\xA1"};
  if (has_text) {
    for (const char* t : {"startup", "task", "flush_dns", "purge_clipboard", "restart_explorer",
                          "clear_thumbnails", "flush_font_cache", "winget"}) {
      texts.push_back(t);
    }
    texts.push_back(home + "/Jos\xC3\xA9's Downloads");
  }
  std::vector<json> out;
  for (const auto& text : texts) {
    for (bool flag : {true, false}) {
      if (!has_flag && !flag) continue;
      json body = json::object();
      for (const auto& a : row.args) {
        const std::string key(a.key);
        switch (a.kind) {
          case ArgKind::Text: body[key] = text; break;
          case ArgKind::Flag: body[key] = flag; break;
          case ArgKind::U64: body[key] = 1; break;
          case ArgKind::TextList: body[key] = json::array({UNINSTALL + text, text}); break;
          case ArgKind::U32List: body[key] = json::array({4242}); break;
          case ArgKind::OptU32:
          case ArgKind::App: break;
        }
      }
      out.push_back(std::move(body));
    }
    if (!has_text) break;
  }
  return out;
}

TEST(PowerShellScripts, EveryCommandRunsItsScriptsWithUtf8Output) {
  test::FixtureHome home;
  home.env.set("XDG_DATA_HOME", home.home + "/.local/share");
  test::FakePrograms fakes(
      {"powershell", "reg", "winget", "cmd", "taskkill", "ipconfig", "net", "cipher", "xcrun"});
  // Answers that lead the commands on to the scripts that follow a first query.
  fakes.prints_when("powershell", "NameSpace(0xA)", "2 2048\r\n");
  fakes.prints_when("powershell", "UninstallString", "\"C:\\Program Files\\X\\uninstall.exe\"\r\n");
  test::FakeApp app;
  Dispatcher dispatcher{app};
  for (const auto& row : command_table().rows()) {
    if (row.name == "relaunch") continue;  // answers only when the restart fails
    for (const auto& body : argument_sets(row, home.home)) {
      SCOPED_TRACE(std::string(row.name) + " " + body.dump());
      test::call(dispatcher, std::string(row.name), body);
    }
  }

  std::vector<std::string> scripts;
  std::set<std::string> seen;
  auto keep = [&](const std::string& s) {
    if (seen.insert(s).second) scripts.push_back(s);
  };
  for (const auto& argv : fakes.raw_calls()) {
    if (argv[0] != "powershell") continue;
    ASSERT_EQ(argv.size(), 4u);
    EXPECT_EQ(argv[1], "-NoProfile");
    EXPECT_EQ(argv[2], "-Command");
    EXPECT_TRUE(argv[3].starts_with(POWERSHELL_UTF8_OUTPUT)) << argv[3];
    keep(argv[3]);
  }
  for (const auto& s : fakes.elevated_scripts()) keep(s);
  // The commands that run PowerShell at all, elevated ones among them.
  EXPECT_GE(scripts.size(), 25u);
  EXPECT_FALSE(fakes.elevated_scripts().empty());

  const char* out = std::getenv("TOLVARIS_PS_SCRIPTS_OUT");
  if (out == nullptr) return;
  test::fs::create_directories(out);
  for (size_t i = 0; i < scripts.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/%03zu.ps1", i);
    std::ofstream(std::string(out) + name, std::ios::binary) << scripts[i];
  }
}

}  // namespace
}  // namespace tolvaris
