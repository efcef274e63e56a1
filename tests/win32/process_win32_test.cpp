// Starting programs on Windows: the command line each program reads back whole, cmd's own form,
// where each program is found, and the runs of tests/unit/process_test.cpp that need sh there,
// against our fake program.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lib/process.h"
#include "platform/files.h"
#include "platform/win32/spawn.h"
#include "platform/win32/wide.h"
#include "support/fixture.h"

namespace tolvaris {
namespace {

const std::string REG = "C:\\Windows\\System32\\reg.exe";

// What the system's own parse of the command line gives back.
std::vector<std::string> parsed(const std::string& line) {
  int n = 0;
  std::wstring w = to_wide(line);
  LPWSTR* argv = ::CommandLineToArgvW(w.c_str(), &n);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(from_wide(argv[i]));
  ::LocalFree(argv);
  return out;
}

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsItAndEveryArgumentComesBackWhole) {
  struct Case {
    std::vector<std::string> args;
    std::string line;  // after the quoted program
  } cases[] = {
      {{}, ""},
      {{"query", "/v"}, " query /v"},
      {{""}, " \"\""},
      {{"a b"}, " \"a b\""},
      {{"a\tb"}, " \"a\tb\""},
      {{"say \"hi\""}, " \"say \\\"hi\\\"\""},
      {{"a\"b"}, " \"a\\\"b\""},
      {{"C:\\dir\\"}, " C:\\dir\\"},                          // no quotes: backslashes as they are
      {{"C:\\Users\\a b\\"}, " \"C:\\Users\\a b\\\\\""},      // doubled before the closing quote
      {{"a\\\\\"b"}, " \"a\\\\\\\\\\\"b\""},                  // two before a quote: five
      {{"\\\\server\\share x"}, " \"\\\\server\\share x\""},  // not before a quote: as they are
      {{"Caf\xC3\xA9", "\xE5\xBE\xAE \xE4\xBF\xA1"}, " Caf\xC3\xA9 \"\xE5\xBE\xAE \xE4\xBF\xA1\""},
      {{"\"\"", "\\", " "}, " \"\\\"\\\"\" \\ \" \""},
  };
  for (const auto& c : cases) {
    const std::string line = windows_command_line(REG, c.args);
    SCOPED_TRACE(line);
    EXPECT_EQ(line, "\"" + REG + "\"" + c.line);
    std::vector<std::string> want = {REG};
    want.insert(want.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(parsed(line), want);
  }
}

TEST(CmdCommandLine, TheTextAfterSlashCGoesInOnePairOfQuotesThatCmdDrops) {
  const std::string CMD = "C:\\Windows\\System32\\cmd.exe";
  struct Case {
    std::vector<std::string> args;
    std::string line;  // after the quoted program
  } cases[] = {
      {{"/c", "start", "", "explorer.exe"}, " /d /s /c \"start \"\" explorer.exe\""},
      {{"/c start ms-settings:windowsupdate"}, " /d /s /c \"start ms-settings:windowsupdate\""},
      {{"/c", "\"C:\\Program Files\\App\\unins000.exe\" /SILENT"},
       " /d /s /c \"\"C:\\Program Files\\App\\unins000.exe\" /SILENT\""},
      {{"/C", "MsiExec.exe /X{1234}"}, " /d /s /c \"MsiExec.exe /X{1234}\""},
      {{"/c"}, " /d /s /c \"\""},
      {{"/cx", "y"}, " /cx y"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(cmd_command_line(CMD, c.args), "\"" + CMD + "\"" + c.line);
  }
}

std::string system_folder() {
  wchar_t buf[MAX_PATH];
  UINT n = ::GetSystemDirectoryW(buf, MAX_PATH);
  return from_wide(std::wstring(buf, n));
}

TEST(ProgramLocation, SystemProgramsFromTheirFoldersAndNeverFromPath) {
  test::TempDir dir;
  test::EnvGuard env;
  env.set("LOCALAPPDATA", dir.path());
  env.set("PATH", dir.path());
  const std::string sys = system_folder();
  struct Case {
    const char* program;
    std::string where;
  } cases[] = {
      {"reg", sys + "\\reg.exe"},
      {"taskkill", sys + "\\taskkill.exe"},
      {"cmd", sys + "\\cmd.exe"},
      {"ipconfig", sys + "\\ipconfig.exe"},
      {"net", sys + "\\net.exe"},
      {"cipher", sys + "\\cipher.exe"},
      {"Dism", sys + "\\Dism.exe"},
      {"Dism.exe", sys + "\\Dism.exe"},
      {"powershell", sys + "\\WindowsPowerShell\\v1.0\\powershell.exe"},
      {"winget", dir.path() + "\\Microsoft\\WindowsApps\\winget.exe"},
      {"sh", ""},
      {"xcrun", ""},
      {"C:\\Tools\\app.exe", "C:\\Tools\\app.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(program_location(c.program), c.where);
  }
  // The tests' folder replaces every program's, and only while it is set.
  set_program_folder_for_tests(dir.path());
  EXPECT_EQ(program_location("powershell"), dir.path() + "\\powershell.exe");
  EXPECT_EQ(program_location("sh"), dir.path() + "\\sh.exe");
  set_program_folder_for_tests(std::nullopt);
  EXPECT_EQ(program_location("reg"), sys + "\\reg.exe");
}

TEST(RunCapture, OutputThenErrorAndNothingForAMissingProgram) {
  EXPECT_EQ(run_capture("tolvaris-no-such-program", {}), "");
  test::FakePrograms fakes({"reg"});
  EXPECT_EQ(run_capture("tolvaris-no-such-program", {}), "");
  fakes.prints("reg", "a", 0, "b");
  EXPECT_EQ(run_capture("reg", {}), "ab");
  fakes.prints("reg", "x\xFFy", 3);
  EXPECT_EQ(run_capture("reg", {}), "x\xEF\xBF\xBDyb");
}

TEST(RunChange, ReportsStartErrorsAndTrimmedErrorOutput) {
  test::FakePrograms fakes({"reg"});
  auto missing = run_change("tolvaris-no-such-program", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), system_error(ERROR_FILE_NOT_FOUND).text());
  EXPECT_FALSE(missing.error().empty());
  fakes.prints("reg", "", 1, "  denied  \r\n");
  auto failed = run_change("reg", {"add"});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "denied");
  test::fs::remove(fakes.scenario() + "/reg.err");
  fakes.prints("reg", "done\r\n");
  auto fine = run_change("reg", {"add"});
  ASSERT_TRUE(fine.ok());
  EXPECT_EQ(fine.value(), "done\r\n");
}

TEST(ElevatedPowerShell, TheStandInGoesOnAfterADeclinedPromptAsWindowsPowerShellDoes) {
  test::FakePrograms fakes({"powershell"});
  fakes.declines_prompt();
  struct Case {
    std::string outer;
    int exit_code;
  };
  const std::string start = "Start-Process powershell -Verb RunAs -Wait -PassThru";
  const Case cases[] = {
      {"$p = " + start + "; exit $p.ExitCode", 0},
      {"$p = " + start + " -ErrorAction Stop; exit $p.ExitCode", 0},
      {"$ErrorActionPreference = 'Stop'; $p = " + start + "; exit $p.ExitCode", 1},
      {"try { $p = " + start + " } catch { exit 1223 }; exit $p.ExitCode", 1223},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outer);
    ProgramRun r = run_powershell_program(c.outer);
    EXPECT_EQ(r.exit_code, c.exit_code);
  }
}

TEST(ExitCodeIs, WindowsCodesArriveWhole) {
  struct Case {
    int seen;
    std::uint32_t windows;
    bool same;
  } cases[] = {
      {1223, 1223, true}, {199, 1223, false}, {0, 1223, false},       {5, 5, true},
      {0, 0, true},       {256, 0, false},    {-1, 0xFFFFFFFF, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exit_code_is(c.seen, c.windows), c.same) << c.seen << " " << c.windows;
  }
  // A program's 32 bits, an NTSTATUS among them, as GetExitCodeProcess has them.
  test::FakePrograms fakes({"reg"});
  for (std::uint32_t code : {1223u, 0xC0000005u}) {
    SCOPED_TRACE(code);
    fakes.prints("reg", "", static_cast<int>(code));
    EXPECT_TRUE(exit_code_is(run_program("reg", {}).exit_code, code));
  }
}

TEST(RunCapture, DrainsBothStreamsTogetherForLargeOutput) {
  // 2 MiB on each stream, standard output first and whole: a runner that read it to its end
  // before standard error would never see the fake finish.
  test::FakePrograms fakes({"reg"});
  fakes.prints("reg", std::string(2097152 + 10, 'o'), 0, std::string(2097152, 'e'));
  std::string out = run_capture("reg", {});
  ASSERT_EQ(out.size(), 2u * 2097152 + 10);
  EXPECT_EQ(out.find('e'), 2097152u + 10);
}

TEST(RunSucceeds, StartedAndExitCodeZeroOnly) {
  test::FakePrograms fakes({"reg"});
  fakes.prints("reg", "out\r\n", 0, "err\r\n");
  EXPECT_TRUE(run_succeeds("reg", {}));
  fakes.prints("reg", "", 2);
  EXPECT_FALSE(run_succeeds("reg", {}));
  EXPECT_FALSE(run_succeeds("tolvaris-no-such-program", {}));
}

// cmd is handed its text in its own terms, and the fake cmd logs what cmd would run.
TEST(RunProgram, CmdGetsItsTextAsWritten) {
  test::FakePrograms fakes({"cmd"});
  EXPECT_TRUE(run_succeeds("cmd", {"/c", "start", "", "explorer.exe"}));
  EXPECT_TRUE(run_succeeds("cmd", {"/c", "\"C:\\Program Files\\App\\unins000.exe\" /S"}));
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0],
            (std::vector<std::string>{"cmd", "/d", "/s", "/c", "start \"\" explorer.exe"}));
  EXPECT_EQ(calls[1], (std::vector<std::string>{"cmd", "/d", "/s", "/c",
                                                "\"C:\\Program Files\\App\\unins000.exe\" /S"}));
}

TEST(StartDetached, ReturnsAtOnceAndReportsAStartFailure) {
  test::FakePrograms fakes({"winget", "cmd"});
  ASSERT_TRUE(start_detached("winget", {"upgrade", "--id", "A B"}).ok());
  ASSERT_TRUE(start_detached("cmd", {"/c start ms-settings:windowsupdate"}).ok());
  for (int i = 0; i < 2000 && fakes.calls().size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  auto calls = fakes.calls();
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{{"cmd", "/d", "/s", "/c",
                                                           "start ms-settings:windowsupdate"},
                                                          {"winget", "upgrade", "--id", "A B"}}));
  auto missing = start_detached("tolvaris-no-such-program", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), system_error(ERROR_FILE_NOT_FOUND).text());
}

// A program that leaves a child holding its outputs open is answered when it exits itself, and
// the child ends with the run: it was in the run's job.
TEST(RunCapture, AnswersWhenTheProgramExitsThoughAChildKeepsTheOutputOpen) {
  struct Case {
    const char* name;
    std::string out, err;
    bool err_only;  // the child holds standard error only
  } cases[] = {
      {"little output", "a", "b", false},
      {"more than a pipe holds", std::string(300000, 'o'), "", false},
      {"the child holds only standard error", "x", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePrograms fakes({"reg"});
    const std::string pid_file = fakes.scenario() + "/child.pid";
    fakes.prints("reg", c.out, 0, c.err);
    test::write_text(fakes.scenario() + "/reg.child", pid_file + (c.err_only ? "\nerr" : ""));
    const auto began = std::chrono::steady_clock::now();
    ProgramRun r = run_program("reg", {});
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    const std::string pid = test::read_text(pid_file);
    ASSERT_FALSE(pid.empty());
    HANDLE child = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid)));
    if (child != nullptr) {
      EXPECT_EQ(::WaitForSingleObject(child, 10000), WAIT_OBJECT_0) << "the child outlived the run";
      ::CloseHandle(child);
    }
  }
}

}  // namespace
}  // namespace tolvaris
