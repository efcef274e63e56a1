// Running outside programs: capture, failures, the elevated runner's outer script.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#ifndef _WIN32
#include <csignal>
#endif

#include "lib/process.h"
#include "lib/sha256.h"
#include "lib/text.h"
#include "support/fixture.h"

using namespace tolvaris;

// sh, printf and signals are POSIX: the Windows forms are in tests/win32/process_win32_test.cpp.
#ifndef _WIN32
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
#endif

TEST(ElevatedPowerShell, CarriesTheScriptEncodedAndReportsItsExitCode) {
  test::FakePrograms fakes({"powershell"});
  std::string script = "$p = \"C:\\Users\\a b\"; Remove-Item -LiteralPath $p -Force";
  fakes.prints("powershell", "", 0);
  ASSERT_TRUE(run_powershell_elevated(script).ok());
  auto calls = fakes.raw_calls();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].size(), 4u);
  EXPECT_EQ(calls[0][1], "-NoProfile");
  EXPECT_EQ(calls[0][2], "-Command");
  EXPECT_EQ(calls[0][3], POWERSHELL_UTF8_OUTPUT + elevated_outer_script(script));
  const std::string outer = elevated_outer_script(script);
  EXPECT_TRUE(
      outer.starts_with("try { $p = Start-Process powershell -Verb RunAs -Wait -PassThru "
                        "-WindowStyle Hidden -ArgumentList '-NoProfile','-EncodedCommand','"));
  EXPECT_TRUE(outer.ends_with("' } catch { exit 1223 }; exit $p.ExitCode")) << outer;
  // Base64 of UTF-16LE "$p" begins "JABwA".
  EXPECT_NE(outer.find("'JABwA"), std::string::npos);

  fakes.prints("powershell", "", 1, "  Access is denied.\n");
  auto failed = run_powershell_elevated(script);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Access is denied.");
  test::fs::remove(fakes.scenario() + "/powershell.err");
  fakes.prints("powershell", "", 3);
  EXPECT_EQ(run_powershell_elevated(script).error(),
            "The elevated command failed with exit code 3");
}

TEST(ElevatedPowerShell, ADeclinedPromptIsCancelledInEveryLanguage) {
  // What Start-Process prints when the prompt is declined; only the exit code decides.
  const char* declined[] = {
      "",  // the fake's English text
      "Start-Process : Dieser Befehl kann aufgrund des folgenden Fehlers nicht ausgef\xC3\xBChrt "
      "werden: Der Vorgang wurde durch den Benutzer abgebrochen.\r\n",
      "Start-Process : \xE6\x93\x8D\xE4\xBD\x9C\xE3\x81\xAF\xE3\x83\xA6\xE3\x83\xBC\xE3\x82\xB6"
      "\xE3\x83\xBC\xE3\x81\xAB\xE3\x82\x88\xE3\x81\xA3\xE3\x81\xA6\xE5\x8F\x96\xE3\x82\x8A\xE6"
      "\xB6\x88\xE3\x81\x95\xE3\x82\x8C\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82\r\n",
  };
  for (const char* err : declined) {
    SCOPED_TRACE(err);
    test::FakePrograms fakes({"powershell"});
    fakes.declines_prompt(err);
    auto r = run_powershell_elevated("Remove-Item x");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Cancelled at the administrator prompt.");
  }
  // The English words alone, with some other exit code, are not a declined prompt.
  test::FakePrograms fakes({"powershell"});
  fakes.prints("powershell", "", 1, "The operation was canceled by the user.\n");
  EXPECT_EQ(run_powershell_elevated("Remove-Item x").error(),
            "The operation was canceled by the user.");
}

// Exit codes arrive here with their low 8 bits, on Windows whole: the Windows forms are in
// tests/win32/process_win32_test.cpp.
#ifndef _WIN32
TEST(ElevatedPowerShell, TheStandInGoesOnAfterADeclinedPromptAsWindowsPowerShellDoes) {
  // A declined Start-Process fails its statement only: without a try/catch or an
  // $ErrorActionPreference of Stop the script goes on, and exit $null exits 0.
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
      {"try { $p = " + start + " } catch { exit 1223 }; exit $p.ExitCode", 1223 & 0xFF},
  };
  for (const auto& c : cases) {
    ProgramRun r = run_powershell_program(c.outer);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.outer;
  }
}

TEST(ExitCodeIs, WindowsCodesArriveWithTheirLowEightBits) {
  struct Case {
    int seen;
    std::uint32_t windows;
    bool same;
  };
  const Case cases[] = {
      {199, 1223, true}, {0, 1223, false}, {1, 1223, false}, {-1, 1223, false},
      {5, 5, true},      {0, 0, true},     {0, 256, true},   {-1, 0xFFFFFFFF, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exit_code_is(c.seen, c.windows), c.same) << c.seen << " " << c.windows;
  }
}
#endif

TEST(PowerShellOutput, EveryScriptAsksForUtf8SoNamesArriveIntact) {
  test::FakePrograms fakes({"powershell"});
  // "José", "Café Manager", "微信" as PowerShell has them.
  const std::string names =
      "C:\\Users\\Jos\xC3\xA9\\Downloads|Caf\xC3\xA9 Manager|\xE5\xBE\xAE\xE4\xBF\xA1\r\n";
  fakes.prints("powershell", names);
  for (int cp : {437, 850, 936}) {
    SCOPED_TRACE(cp);
    fakes.code_page(cp);
    EXPECT_EQ(run_powershell("Get-Item x"), names);
    EXPECT_EQ(run_powershell_checked("Get-Item x").value(), names);
    EXPECT_EQ(run_powershell_change("Get-Item x").value(), names);
    EXPECT_EQ(run_powershell_program("Get-Item x").out, names);
    EXPECT_TRUE(run_powershell_succeeds("Get-Item x"));
  }
  ASSERT_EQ(fakes.raw_calls().size(), 15u);
  for (const auto& argv : fakes.raw_calls()) {
    EXPECT_EQ(argv[3], std::string(POWERSHELL_UTF8_OUTPUT) + "Get-Item x");
  }
  // Put in front once, however often the runner sees the script.
  EXPECT_EQ(powershell_script_as_run(powershell_script_as_run("Get-Date")),
            std::string(POWERSHELL_UTF8_OUTPUT) + "Get-Date");
}

TEST(PowerShellOutput, TheStandInWritesTheOemCodePageUnlessAskedForUtf8) {
  test::FakePrograms fakes({"powershell"});
  fakes.prints("powershell", "Caf\xC3\xA9 \xE5\xBE\xAE\r\n");
  struct Case {
    int cp;
    std::string bytes;
  };
  const Case cases[] = {
      {437, "Caf\x82 ?\r\n"},
      {850, "Caf\x82 ?\r\n"},
      {936, "Caf\xA8\xA6 \xCE\xA2\r\n"},
  };
  for (const auto& c : cases) {
    fakes.code_page(c.cp);
    // Not through a run_powershell form, so nothing asks for UTF-8.
    ProgramRun r = run_program("powershell", {"-Command", "Get-Item x"});
    EXPECT_EQ(r.out, lossy_utf8(c.bytes)) << c.cp;
  }
}

TEST(RunProgram, ANulInATextIsRefusedBeforeAnythingStarts) {
  test::FakePrograms fakes({"powershell", "winget"});
  const std::string nul_script("Remove-Item 'C:\\Temp\\x\0' -Recurse", 33);
  const std::string refused = "Refused to run powershell: a value holds a NUL character.";

  ProgramRun run = run_powershell_program(nul_script);
  EXPECT_FALSE(run.started);
  EXPECT_TRUE(run.refused);
  EXPECT_EQ(run.start_error, refused);
  EXPECT_EQ(run_change("powershell", {"-Command", nul_script}).error(), refused);
  EXPECT_EQ(run_powershell_checked(nul_script).error(), refused);
  EXPECT_EQ(run_powershell_change(nul_script).error(), refused);
  EXPECT_FALSE(run_powershell_succeeds(nul_script));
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
#ifdef _WIN32
  fakes.uninstall("powershell");
#else
  env.set("PATH", "/nonexistent");
#endif
  EXPECT_EQ(run_powershell_checked("Get-Date").value(), "");
}

// sh, printf and signals are POSIX: the Windows forms are in tests/win32/process_win32_test.cpp.
#ifndef _WIN32
TEST(RunCapture, DrainsBothStreamsTogetherForLargeOutput) {
  // 2 MiB on each stream: a runner that reads one stream to its end first would deadlock.
  std::string out = run_capture("sh", {"-c",
                                       "head -c 2097152 /dev/zero | tr '\\0' o; "
                                       "head -c 2097152 /dev/zero | tr '\\0' e >&2; "
                                       "head -c 10 /dev/zero | tr '\\0' o"});
  ASSERT_EQ(out.size(), 2u * 2097152 + 10);
  EXPECT_EQ(out.find('e'), 2097152u + 10);
}
#endif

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

// sh, printf and signals are POSIX: the Windows forms are in tests/win32/process_win32_test.cpp.
#ifndef _WIN32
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
#endif

TEST(Sha256, KnownDigests) {
  struct Case {
    std::string text;
    const char* hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 56 bytes: two pad blocks
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
      {"Caf\xC3\xA9", "73473dcc12b763085904a5279d048c4d5b3b008c46f1f32443b99de04aa83a14"},
  };
  for (const auto& c : cases) EXPECT_EQ(sha256_hex(c.text), c.hex) << c.text.size();
}

TEST(ElevatedPowerShell, AScriptTooLongForACommandLineGoesThroughACheckedFile) {
  test::FixtureHome home;
  test::FakePrograms fakes({"powershell"});
  std::string script = "$n = 0; ";
  for (int i = 0; i < 2000; ++i) script += "$n += " + std::to_string(i) + "; ";
  script += "Write-Output \"Caf\xC3\xA9 $n\"";
  ASSERT_TRUE(run_powershell_elevated(script).ok());
  auto calls = fakes.raw_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(fits_command_line("powershell", {calls[0].begin() + 1, calls[0].end()}));
  EXPECT_EQ(fakes.elevated_scripts(), std::vector<std::string>{script});
  const std::string loader = test::read_text(fakes.scenario() + "/elevated/000000.ps1");
  EXPECT_TRUE(loader.starts_with("$b = [IO.File]::ReadAllBytes('" + home.temp + home.SEP +
                                 "tolvaris-elevated-"))
      << loader;
  EXPECT_NE(loader.find("$h -ne '" + sha256_hex(script) + "'"), std::string::npos);
  if (test::running_under_wine()) {
    GTEST_SKIP() << "wine: the private file's one entry, for OWNER RIGHTS, does not give its "
                    "owner the right to delete it, so the script file stays";
  }
  EXPECT_TRUE(std::filesystem::is_empty(home.temp)) << "the script file is removed";

  // A short script still travels on the command line.
  ASSERT_TRUE(run_powershell_elevated("Get-Date").ok());
  EXPECT_EQ(fakes.elevated_scripts().back(), "Get-Date");
}

TEST(FitsCommandLine, CountsUtf16UnitsQuotesAndThePath) {
  EXPECT_TRUE(fits_command_line("powershell", {"-Command", std::string(32000, 'a')}));
  EXPECT_FALSE(fits_command_line("powershell", {"-Command", std::string(32767, 'a')}));
  // Three bytes of UTF-8 are one unit; a blank adds the two quotes.
  EXPECT_TRUE(fits_command_line("p", {std::string(30000, ' ')}));
  std::string wide;
  for (int i = 0; i < 10000; ++i) wide += "\xE5\xBE\xAE";
  EXPECT_TRUE(fits_command_line("p", {wide, wide, wide}));
  EXPECT_FALSE(fits_command_line("p", {wide, wide, wide, wide}));
}
