// The quick maintenance tools, the update-cache measure and cleanups, and the free-space wipe.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

#include "lib/process.h"
#include "support/fixture.h"
#include "system/maintenance_tools.h"

using namespace tolvaris;

namespace {

using Argv = std::vector<std::string>;

std::vector<Argv> calls_when(const test::FakePrograms& fakes, size_t n) {
  for (int i = 0; i < 2000 && fakes.calls().size() < n; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return fakes.calls();
}

Argv powershell(const std::string& script) {
  return {"powershell", "-NoProfile", "-Command", script};
}

const char* const FONT_ERROR =
    "Couldn't restart the Font Cache service \xE2\x80\x94 it may need administrator rights.";

}  // namespace

TEST(RunTool, EachToolRunsItsProgramsAndAnswersItsSentence) {
  struct Case {
    const char* id;
    const char* answer;
    const char* failure;
    std::vector<Argv> calls;
  };
  const Case cases[] = {
      {"flush_dns",
       "DNS cache flushed.",
       "Couldn't flush the DNS cache.",
       {{"ipconfig", "/flushdns"}}},
      {"purge_clipboard",
       "Clipboard cleared.",
       "Couldn't clear the clipboard.",
       {powershell("Set-Clipboard -Value ' '")}},
      {"restart_explorer",
       "Windows Explorer restarted.",
       "Couldn't restart Windows Explorer.",
       {{"taskkill", "/f", "/im", "explorer.exe"},
        test::cmd_call({"/c", "start", "", "explorer.exe"})}},
      {"clear_thumbnails",
       "Thumbnail cache cleared \xE2\x80\x94 Explorer rebuilds it as you browse.",
       "Couldn't clear the thumbnail cache.",
       {powershell(
           "Get-ChildItem \"$env:LOCALAPPDATA\\Microsoft\\Windows\\Explorer\\thumbcache_*.db\" "
           "-ErrorAction SilentlyContinue | Remove-Item -Force -ErrorAction SilentlyContinue")}},
      {"flush_font_cache",
       "Font cache service restarted.",
       FONT_ERROR,
       {{"net", "stop", "FontCache"}, {"net", "start", "FontCache"}}},
  };
  const char* programs[] = {"ipconfig", "powershell", "taskkill", "cmd", "net"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    {
      test::FakePrograms fakes({"ipconfig", "powershell", "taskkill", "cmd", "net"});
      auto r = run_tool(c.id);
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(r.value(), c.answer);
      EXPECT_EQ(calls_when(fakes, c.calls.size()), c.calls);
    }
    {
      // A program that fails: the tool says so instead of its sentence.
      test::FakePrograms fakes({"ipconfig", "powershell", "taskkill", "cmd", "net"});
      for (const char* p : programs) fakes.prints(p, "", 1, "denied");
      auto r = run_tool(c.id);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.failure);
    }
    {
      // The programs do not exist (here: ipconfig and the rest are not on this machine).
      test::NoPrograms none;
      auto r = run_tool(c.id);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.failure);
    }
  }
}

TEST(RunTool, ExplorerIsStartedAgainEvenWhenItWasNotRunning) {
  test::FakePrograms fakes({"taskkill", "cmd"});
  // taskkill's "not found" exit code
  fakes.prints("taskkill", "", 128, "ERROR: The process \"explorer.exe\" not found.\r\n");
  auto r = run_tool("restart_explorer");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Couldn't restart Windows Explorer.");
  EXPECT_EQ(calls_when(fakes, 2).back(), test::cmd_call({"/c", "start", "", "explorer.exe"}));
}

TEST(RunTool, FontCacheReportsAFailedStart) {
  test::FakePrograms fakes({"net"});
  fakes.prints_when("net", "start", "System error 5 has occurred.\n", 2);
  auto r = run_tool("flush_font_cache");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), FONT_ERROR);

  test::NoPrograms none;
  auto missing = run_tool("flush_font_cache");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), FONT_ERROR);
  // Without its program no tool claims success.
  EXPECT_EQ(run_tool("flush_dns").error(), "Couldn't flush the DNS cache.");
}

TEST(RunTool, UnknownIdsRunNothing) {
  test::FakePrograms fakes({"ipconfig", "powershell", "taskkill", "cmd", "net", "cipher"});
  for (const char* id : {"Flush_DNS", "wipe_free_space", "flush_dns ", "", "flush_dns\n"}) {
    auto r = run_tool(id);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "This tool isn't available on Windows.");
  }
  EXPECT_TRUE(fakes.calls().empty());
}

TEST(UpdateCacheParse, FirstLineThatReadsAsANumber) {
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* output;
    std::uint64_t bytes;
  };
  const Case cases[] = {
      {"", 0},
      {"\r\n", 0},
      {"12345\r\n", 12345},
      {"WARNING: some folders were skipped\r\n12345\r\n", 12345},
      {"  42.9  \r\n7\r\n", 42},
      {"1.5E+15\r\n", 1500000000000000},
      {"+7\n", 7},
      {"++7\n", 0},
      {"-5\n9\n", 0},
      {"NaN\n", 0},
      // Words are no number, however from_chars would read them.
      {"Infinity\n", 0},
      {"-Infinity\n", 0},
      {"inf\n", 0},
      {"nan\n", 0},
      {"Infinity\r\nNaN\r\n2048\r\n", 2048},
      {"e\n.\n-\n5\n", 5},
      {"1e30\n", max},
      {"1e400\n", max},
      {"1e-400\n", 0},
      {"12 345\n", 0},
      {"0x10\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(parse_update_cache(c.output), c.bytes);
  }
}

TEST(WinMaintStatus, MeasuresTheDownloadFolder) {
  test::FakePrograms fakes({"powershell"});
  fakes.prints("powershell", "2048\r\n");
  auto s = win_maint_status();
  EXPECT_TRUE(s.supported);
  EXPECT_EQ(s.update_cache, Bytes{2048});
  EXPECT_EQ(
      s.note,
      "Frees the Windows Update download cache and the component store (WinSxS). Windows re-creates anything "
      "it still needs.");
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0],
            powershell(
                "(Get-ChildItem -LiteralPath \"$env:windir\\SoftwareDistribution\\Download\" "
                "-Recurse -Force -ErrorAction SilentlyContinue | Measure-Object -Property Length "
                "-Sum).Sum"));

  test::NoPrograms none;
  EXPECT_EQ(win_maint_status().update_cache, Bytes{0});
  EXPECT_TRUE(win_maint_status().supported);
}

TEST(CleanWinUpdates, MeasuresThenEmptiesTheCacheElevated) {
  test::FakePrograms fakes({"powershell"});
  fakes.prints_when("powershell", "Measure-Object -Property Length", "1536\r\n");
  fakes.prints_when("powershell", "Get-Service", "0\r\n");
  // The elevated run empties the folder: the next measure finds nothing.
  fakes.changes_rule("powershell", "-Verb RunAs", 0, "");
  auto r = clean_win_updates();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), "Cleared the Windows Update download cache (1.5 KB).");
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], powershell(UPDATE_CACHE_SIZE_SCRIPT));
  EXPECT_EQ(calls[1], powershell(elevated_outer_script(CLEAN_UPDATE_CACHE_SCRIPT)));
  EXPECT_EQ(calls[2], powershell(UPDATE_CACHE_SIZE_SCRIPT));
  EXPECT_EQ(calls[3], powershell(UPDATE_SERVICES_DOWN_SCRIPT));
  EXPECT_EQ(
      std::string(CLEAN_UPDATE_CACHE_SCRIPT),
      "Stop-Service -Name wuauserv,bits -Force -ErrorAction SilentlyContinue; "
      "Get-ChildItem -LiteralPath \"$env:windir\\SoftwareDistribution\\Download\" -Force -ErrorAction "
      "SilentlyContinue | Remove-Item -Recurse -Force -ErrorAction SilentlyContinue; "
      "Start-Service -Name wuauserv,bits -ErrorAction SilentlyContinue; exit 0");
}

TEST(CleanWinUpdates, ReportsWhatWasClearedAndAServiceThatStayedDownAsANote) {
  test::FakePrograms fakes({"powershell"});
  fakes.prints_when("powershell", "Measure-Object -Property Length", "3145728\r\n");
  // Windows Update set to Disabled: Start-Service fails, so one of the two stays stopped.
  fakes.prints_when("powershell", "Get-Service", "1\r\n");
  // A file in use stays behind: 1 MB of the 3 MB remain.
  fakes.changes_rule("powershell", "-Verb RunAs", 0, "1048576\r\n");
  auto r = clean_win_updates();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(),
            "Cleared the Windows Update download cache (2.0 MB). The update services did not start "
            "again \xE2\x80\x94 Windows Update may be turned off.");
}

TEST(CleanWinUpdates, EmptyCacheAndDeclinedPrompt) {
  test::FakePrograms fakes({"powershell"});
  auto zero = clean_win_updates();
  ASSERT_TRUE(zero.ok()) << zero.error();
  EXPECT_EQ(zero.value(), "Cleared the Windows Update download cache (0 B).");

  fakes.declines_prompt();
  auto declined = clean_win_updates();
  ASSERT_FALSE(declined.ok());
  EXPECT_EQ(declined.error(), "Cancelled at the administrator prompt.");
}

TEST(WinComponentCleanup, RunsDismElevated) {
  test::FakePrograms fakes({"powershell"});
  auto r = win_component_cleanup();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(),
            "Component store cleanup finished \xE2\x80\x94 superseded update files removed.");
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], powershell(elevated_outer_script(
                          "Dism.exe /Online /Cleanup-Image /StartComponentCleanup")));

  fakes.prints("powershell", "", 1, "canceled\n");
  auto declined = win_component_cleanup();
  ASSERT_FALSE(declined.ok());
  EXPECT_EQ(declined.error(), "canceled");
}

TEST(WipeFreeSpace, RunsCipherOnTheSystemDrive) {
  test::FakePrograms fakes({"cipher"});
  test::EnvGuard env;
  struct Case {
    std::optional<std::string> drive;
    const char* arg;
  };
  const Case cases[] = {{std::nullopt, "/w:C:\\"}, {"D:", "/w:D:\\"}, {"", "/w:C:\\"}};
  for (const auto& c : cases) {
    env.set("SystemDrive", c.drive);
    auto r = wipe_free_space();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value(),
              "Free space wiped \xE2\x80\x94 previously-deleted files can no longer be recovered.");
    EXPECT_EQ(fakes.calls().back(), (Argv{"cipher", c.arg}));
  }

  fakes.prints("cipher", "Writing 0x00\n", 1, "  Access is denied.\r\n");
  auto denied = wipe_free_space();
  ASSERT_FALSE(denied.ok());
  EXPECT_EQ(denied.error(), "Access is denied.");

  test::NoPrograms none;
  auto missing = wipe_free_space();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), test::file_not_found_text());
}
