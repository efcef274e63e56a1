// Outside programs and what is read from them: the output an exited program left in its pipe,
// the elevated switch of every machine-wide startup place, and winget tables with a joined
// emoji, a rule of dashes under a blank line and an "unknown" version in any case.
#include <gtest/gtest.h>

#include <filesystem>

#include "lib/process.h"
#include "support/fixture.h"
#include "system/startup_entries.h"
#include "system/updates.h"

using namespace tolvaris;
namespace fs = std::filesystem;

// The program enlarges its pipe, fills it with 900 KB it never waits to see read, and exits:
// all of it is in the pipe when the exit is seen, and all of it is read. A Linux pipe's size and
// a perl script: on Windows a write waits for the pipe to be read (RunCapture's tests there).
#ifndef _WIN32
TEST(RunProgram, ReadsEverythingAnExitedProgramLeftInItsPipe) {
  if (!fs::exists("/usr/bin/perl")) GTEST_SKIP() << "perl is not installed";
  constexpr std::size_t SIZE = 900 * 1024;
  struct Case {
    const char* what;
    int fd;  // the stream it fills
  } cases[] = {{"standard output", 1}, {"standard error", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string program = dir / "fill";
    // F_SETPIPE_SZ is 1031; the write is one call, so it is whole in the pipe before the exit.
    test::write_text(program,
                     "#!/usr/bin/perl\n"
                     "open(my $h, '>&=', " +
                         std::to_string(c.fd) +
                         ") or exit 2;\n"
                         "fcntl($h, 1031, 1048576) or exit 3;\n"
                         "my $s = 'o' x " +
                         std::to_string(SIZE) +
                         ";\n"
                         "exit(syswrite($h, $s) == length($s) ? 0 : 4);\n");
    fs::permissions(program, fs::perms::owner_all);
    ProgramRun r = run_program(program, {});
    ASSERT_TRUE(r.started);
    ASSERT_EQ(r.exit_code, 0) << "2: no handle, 3: the pipe could not be enlarged, 4: short write";
    EXPECT_EQ((c.fd == 1 ? r.out : r.err).size(), SIZE);
    EXPECT_EQ((c.fd == 1 ? r.err : r.out).size(), 0u);
  }
}
#endif

// Each machine-wide place keeps its approval under HKLM, which only an administrator writes.
TEST(SetStartupEnabled, EveryMachineWidePlaceIsSwitchedElevated) {
  struct Case {
    const char* id;
    bool elevated;
  } cases[] = {
      {"user-run:App", false},     {"user-folder:App.lnk", false},   {"machine-run:App", true},
      {"machine-run32:App", true}, {"machine-folder:App.lnk", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    test::FakePrograms fakes({"powershell"});
    ASSERT_TRUE(set_startup_enabled("startup", c.id, false).ok());
    const auto script = startup_switch_script("startup", c.id, false);
    ASSERT_TRUE(script.has_value());
    const auto calls = fakes.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0],
              (std::vector<std::string>{"powershell", "-NoProfile", "-Command",
                                        c.elevated ? elevated_outer_script(*script) : *script}));
  }
}

namespace {

std::string lines(const std::vector<std::string>& all) {
  std::string s;
  for (const auto& l : all) s += l + "\r\n";
  return s;
}

const std::string HEADER = "Name                Id           Version Available Source";
const std::string RULE(HEADER.size(), '-');

// A row laid out as winget pads it: each cell filled with blanks to its column's start,
// counted in columns drawn; `drawn` is the name's width on screen.
std::string row(const std::string& name, std::size_t drawn, const std::string& id,
                const std::string& version) {
  std::string r = name + std::string(20 - drawn, ' ') + id;
  r += std::string(33 - 20 - id.size(), ' ') + version;
  r += std::string(41 - 33 - version.size(), ' ') + "2.0";
  r += std::string(51 - 41 - 3, ' ') + "winget";
  return r;
}

}  // namespace

// An emoji sequence joined by U+200D is drawn as one emoji, two columns wide.
TEST(WingetUpgrades, AJoinedEmojiSequenceKeepsTheColumns) {
  ASSERT_EQ(HEADER.find("Id"), 20u);
  ASSERT_EQ(HEADER.find("Version"), 33u);
  ASSERT_EQ(HEADER.find("Available"), 41u);
  ASSERT_EQ(HEADER.find("Source"), 51u);
  struct Case {
    const char* what;
    std::string name;
    std::size_t drawn;
  } cases[] = {
      {"a family of three", "Family \U0001F468\u200D\U0001F469\u200D\U0001F467 App", 13},
      {"a profession", "\U0001F469\u200D\U0001F4BB Code", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto v = parse_winget_upgrades(
        lines({HEADER, RULE, row(c.name, c.drawn, "Vendor.App", "1.0"), "1 upgrades available."}));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].name, c.name);
    EXPECT_EQ(v[0].id, "Vendor.App");
    EXPECT_EQ(v[0].current, "1.0");
    EXPECT_EQ(v[0].available, "2.0");
  }
}

// The header is the line above the table's rule: a rule under a blank line heads nothing.
TEST(WingetUpgrades, DashesUnderABlankLineAreNotTheTablesRule) {
  const std::string body = row("Photo Tool", 10, "Vendor.Photo", "1.0");
  const std::vector<std::string> before[] = {
      {"", "-----"},
      {"   - ", "", std::string(RULE.size(), '-')},
      {"A notice first.", "", "----------", ""},
  };
  for (const auto& b : before) {
    std::vector<std::string> all = b;
    for (const auto& l : {HEADER, RULE, body}) all.push_back(l);
    SCOPED_TRACE(lines(all));
    auto v = parse_winget_upgrades(lines(all));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].id, "Vendor.Photo");
  }
}

// winget shows a version it cannot tell as "Unknown"; read in any case, the row needs the
// --include-unknown flag for its upgrade.
TEST(WingetUpgrades, AnUnknownVersionInAnyCaseNeedsIncludeUnknown) {
  struct Case {
    const char* version;
    bool include_unknown;
  } cases[] = {
      {"Unknown", true}, {"unknown", true}, {"UNKNOWN", true}, {"1.0", false}, {"Unknow", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    auto v = parse_winget_upgrades(
        lines({HEADER, RULE, row("Photo Tool", 10, "Vendor.Photo", c.version)}));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].current, c.version);
    EXPECT_EQ(v[0].include_unknown, c.include_unknown);
  }
}
