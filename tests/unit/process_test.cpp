// Running outside programs: capture, failures, the elevated runner's outer script.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <csignal>

#include "lib/process.h"
#include "lib/text.h"
#include "support/fixture.h"

using namespace tolvaris;

TEST(RunCapture, OutputThenErrorAndNothingForAMissingProgram) {
  EXPECT_EQ(run_capture("tolvaris-no-such-program", {}), "");
  EXPECT_EQ(run_capture("sh", {"-c", "printf a; printf b >&2"}), "ab");
  EXPECT_EQ(run_capture("sh", {"-c", "exit 3"}), "");
  EXPECT_EQ(run_capture("sh", {"-c", "printf 'x\\377y'"}), "x\xEF\xBF\xBDy");
  // Arguments arrive whole: blanks, quotes and dollar signs are not a shell's business.
  EXPECT_EQ(run_capture("printf", {"%s|", "a b", "\"$HOME\""}), "a b|\"$HOME\"|");
}

TEST(RunChange, ReportsStartErrorsAndTrimmedErrorOutput) {
  auto missing = run_change("tolvaris-no-such-program", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(missing.error().empty());
  auto failed = run_change("sh", {"-c", "echo '  denied  ' >&2; exit 1"});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "denied");
  auto fine = run_change("sh", {"-c", "echo done"});
  ASSERT_TRUE(fine.ok());
  EXPECT_EQ(fine.value(), "done\n");
}

TEST(ElevatedPowerShell, CarriesTheScriptEncodedAndReportsItsExitCode) {
  test::FakePrograms fakes({"powershell"});
  std::string script = "$p = \"C:\\Users\\a b\"; Remove-Item -LiteralPath $p -Force";
  fakes.prints("powershell", "", 0);
  ASSERT_TRUE(run_powershell_elevated(script).ok());
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].size(), 4u);
  EXPECT_EQ(calls[0][1], "-NoProfile");
  EXPECT_EQ(calls[0][2], "-Command");
  EXPECT_EQ(calls[0][3], elevated_outer_script(script));
  EXPECT_TRUE(calls[0][3].starts_with(
      "$p = Start-Process powershell -Verb RunAs -Wait -PassThru "
      "-WindowStyle Hidden -ArgumentList '-NoProfile','-EncodedCommand','"));
  // Base64 of UTF-16LE "$p" begins "JABwA".
  EXPECT_NE(calls[0][3].find("'JABwA"), std::string::npos);

  fakes.prints("powershell", "", 1, "  Access is denied.\n");
  auto failed = run_powershell_elevated(script);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Access is denied.");
}

TEST(ElevatedPowerShell, ADeclinedPromptIsCancelled) {
  test::FakePrograms fakes({"powershell"});
  // As Start-Process writes it, also wrapped to the console's width.
  const char* declined[] = {
      "Start-Process : This command cannot be run due to the error: The operation was canceled by "
      "the user.\r\nAt line:1 char:6\r\n+ $p = Start-Process powershell -Verb RunAs\r\n",
      "Start-Process : This command cannot be run due to the error: The operation was\r\n"
      "canceled by the user.\r\n",
  };
  for (const char* err : declined) {
    SCOPED_TRACE(err);
    fakes.prints("powershell", "", 1, err);
    auto r = run_powershell_elevated("Remove-Item x");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Cancelled at the administrator prompt.");
  }
  // Any other failure keeps its own text.
  fakes.prints("powershell", "", 1, "Start-Process : The system cannot find the file specified.\n");
  EXPECT_EQ(run_powershell_elevated("Remove-Item x").error(),
            "Start-Process : The system cannot find the file specified.");
}

TEST(RunProgram, ANulInATextIsRefusedBeforeAnythingStarts) {
  test::FakePrograms fakes({"powershell", "winget"});
  const std::string nul_script("Remove-Item 'C:\\Temp\\x\0' -Recurse", 33);
  const std::string refused = "Refused to run powershell: a value holds a NUL character.";

  ProgramRun run = run_program("powershell", {"-NoProfile", "-Command", nul_script});
  EXPECT_FALSE(run.started);
  EXPECT_TRUE(run.refused);
  EXPECT_EQ(run.start_error, refused);
  EXPECT_EQ(run_change("powershell", {"-Command", nul_script}).error(), refused);
  EXPECT_EQ(run_powershell_checked(nul_script).error(), refused);
  EXPECT_EQ(run_powershell_elevated(nul_script).error(), refused);
  EXPECT_EQ(start_detached("winget", {"upgrade", std::string("a\0b", 3)}).error(),
            "Refused to run winget: a value holds a NUL character.");
  EXPECT_FALSE(run_succeeds("winget", {std::string("\0", 1)}));
  EXPECT_EQ(run_capture("powershell", {nul_script}), "");
  EXPECT_EQ(run_program(std::string("power\0shell", 11), {}).start_error,
            "Refused to run power: a value holds a NUL character.");
  EXPECT_TRUE(fakes.calls().empty());

  // Without a NUL the checked runner answers what the program printed; a missing program
  // answers the empty text, as run_capture does.
  fakes.prints("powershell", "out\n");
  EXPECT_EQ(run_powershell_checked("Get-Date").value(), "out\n");
  EXPECT_EQ(fakes.calls().size(), 1u);
  test::EnvGuard env;
  env.set("PATH", "/nonexistent");
  EXPECT_EQ(run_powershell_checked("Get-Date").value(), "");
}

TEST(RunCapture, DrainsBothStreamsTogetherForLargeOutput) {
  // 2 MiB on each stream: a runner that reads one stream to its end first would deadlock.
  std::string out = run_capture("sh", {"-c",
                                       "head -c 2097152 /dev/zero | tr '\\0' o; "
                                       "head -c 2097152 /dev/zero | tr '\\0' e >&2; "
                                       "head -c 10 /dev/zero | tr '\\0' o"});
  ASSERT_EQ(out.size(), 2u * 2097152 + 10);
  EXPECT_EQ(out.find('e'), 2097152u + 10);
}

TEST(RunCapture, FakeProgramsReceiveQuotedValuesUnchanged) {
  test::FakePrograms fakes({"powershell", "reg"});
  fakes.prints("powershell", "ok\n");
  std::string name = "O'Brien \u2018a\u2019 \u201ab\u201b";
  std::string script = "Get-Item -LiteralPath '" + ps_quote(name) + "'";
  EXPECT_EQ(run_powershell(script), "ok\n");
  EXPECT_EQ(run_capture("reg", {"query", "HKCU\\Software\\A B"}), "");
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0],
            (std::vector<std::string>{"powershell", "-NoProfile", "-Command",
                                      "Get-Item -LiteralPath 'O''Brien \u2018\u2018a\u2019\u2019 "
                                      "\u201a\u201ab\u201b\u201b'"}));
  EXPECT_EQ(calls[1], (std::vector<std::string>{"reg", "query", "HKCU\\Software\\A B"}));
}

TEST(RunSucceeds, StartedAndExitCodeZeroOnly) {
  EXPECT_TRUE(run_succeeds("sh", {"-c", "echo out; echo err >&2"}));
  EXPECT_FALSE(run_succeeds("sh", {"-c", "exit 2"}));
  EXPECT_FALSE(run_succeeds("sh", {"-c", "kill -9 $$"}));
  EXPECT_FALSE(run_succeeds("tolvaris-no-such-program", {}));
}

TEST(StartDetached, ReturnsAtOnceAndReportsAStartFailure) {
  test::TempDir dir;
  ASSERT_TRUE(start_detached("sh", {"-c", "echo done > \"$0\"", dir / "mark"}).ok());
  for (int i = 0; i < 2000 && !std::filesystem::exists(dir / "mark"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "mark"));
  auto missing = start_detached("tolvaris-no-such-program", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");
}

// A program that leaves a child holding its output open is answered when it exits itself;
// the leftover child prints its pid last, so the test ends it.
TEST(RunCapture, AnswersWhenTheProgramExitsThoughAChildKeepsTheOutputOpen) {
  struct Case {
    const char* name;
    const char* script;  // "$0" is the file the leftover child's pid goes to
    std::size_t out_bytes;
  };
  const Case cases[] = {
      {"little output", "printf a; printf b >&2; sleep 600 & echo $! > \"$0\"", 2},
      {"more than a pipe holds",
       "head -c 300000 /dev/zero | tr '\\0' o; sleep 600 & echo $! > \"$0\"", 300000},
      {"the child holds only standard error", "printf x; sleep 600 >/dev/null & echo $! > \"$0\"",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    std::string pid_file = dir / "child.pid";
    ProgramRun r = run_program("sh", {"-c", c.script, pid_file});
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.size() + r.err.size(), c.out_bytes);
    std::string pid = test::read_text(pid_file);
    ASSERT_FALSE(pid.empty());
    ::kill(std::stoi(pid), SIGKILL);
  }
  test::TempDir dir;
  std::string out = run_capture("sh", {"-c", "printf a; printf b >&2; sleep 600 & echo $! > \"$0\"",
                                       dir / "child.pid"});
  EXPECT_EQ(out, "ab");
  ::kill(std::stoi(test::read_text(dir / "child.pid")), SIGKILL);
}
