// The Recycle Bin's figures and emptying through PowerShell, Storage Sense through reg: the
// exact scripts and arguments run, and the parsing of what they print.
#include <gtest/gtest.h>

#include "cleanup/recycle_bin.h"
#include "lib/json.h"
#include "support/fixture.h"

using namespace tolvaris;

namespace {

using Argv = std::vector<std::string>;

// The whole script travels as one argument, so its spaces and quotes are not split or escaped on
// the way.
Argv powershell_argv(const std::string& script) {
  return {"powershell", "-NoProfile", "-Command", script};
}

// With /f, reg overwrites an existing value without stopping to ask for confirmation.
Argv reg_add(const char* value, const char* data) {
  return {"reg", "add", STORAGE_POLICY_KEY, "/v", value, "/t", "REG_DWORD", "/d", data, "/f"};
}

// A PowerShell that prints the next recorded answer per stats query and logs every script.
struct ScriptedPowerShell {
  std::vector<std::string> stats;
  std::vector<std::string> scripts;
  std::size_t next = 0;
  // The lambda keeps a pointer to this object, so the object must outlive the hooks and stay where
  // it is while they are in use.
  RecycleBinHooks hooks() {
    return {.powershell = [this](const std::string& script) {
      scripts.push_back(script);
      // Only the stats query uses up an answer. The clear script is logged and prints nothing, so
      // stats holds just the figures before and after it.
      if (script != RECYCLE_BIN_STATS_SCRIPT) return std::string();
      // Once the answers run out an empty text is returned, which the parser reads as zero items
      // and zero bytes.
      return next < stats.size() ? stats[next++] : std::string();
    }};
  }
};

}  // namespace

TEST(RecycleBin, StatsScriptSumsSixtyFourBitSizes) {
  EXPECT_EQ(std::string(RECYCLE_BIN_STATS_SCRIPT),
            "try{ $i=(New-Object -ComObject Shell.Application).NameSpace(0xA).Items(); "
            "$s=[uint64]0; foreach($x in $i){ $s+=[uint64]$x.ExtendedProperty('System.Size') }; "
            "\"$($i.Count) $s\" }catch{ '0 0' }");
  // Two items of 3 GiB and 5 GiB: the 64-bit total reads back whole.
  auto s = parse_recycle_bin_stats("2 8589934592\r\n");
  EXPECT_EQ(s.count, 2u);
  // The total is 2 to the power of 33, which would be cut to 0 in a 32-bit number.
  EXPECT_EQ(s.bytes, Bytes{8589934592});
  ScriptedPowerShell ps;
  ps.stats = {"2 8589934592\r\n", "0 0\r\n"};
  auto freed = empty_trash_with(ps.hooks());
  ASSERT_TRUE(freed.ok()) << freed.error();
  EXPECT_EQ(freed.value(), Bytes{8589934592});
}

TEST(RecycleBin, StatsParseCountThenBytes) {
  // Fields are split at whitespace and judged one by one; what is not a plain 64-bit number counts
  // as 0 without spoiling its neighbour. So "x 5" gives 0 and 5, and "-1 4" gives 0 and 4. A
  // leading plus is accepted, 18446744073709551616 is one too large and gives 0 instead of
  // wrapping, and a third field is ignored.
  struct Case {
    const char* out;
    std::uint64_t count, bytes;
  } cases[] = {
      {"3 6000\r\n", 3, 6000},
      {"0 \r\n", 0, 0},
      {"", 0, 0},
      {"+5 1.5E+10", 5, 0},
      {"x 5", 0, 5},
      {"  7\n\t8  9", 7, 8},
      {"-1 4", 0, 4},
      {"18446744073709551616 1", 0, 1},
      {"0 0", 0, 0},
  };
  for (const auto& c : cases) {
    auto s = parse_recycle_bin_stats(c.out);
    EXPECT_EQ(s.count, c.count) << c.out;
    EXPECT_EQ(s.bytes, Bytes{c.bytes}) << c.out;
  }
}

TEST(RecycleBin, InfoSizeAndItemsRunTheQuery) {
  test::FakePrograms fake({"powershell"});
  fake.prints("powershell", "3 6000\r\n");
  TrashInfo info = trash_info();
  EXPECT_TRUE(info.available);
  EXPECT_EQ(info.size, Bytes{6000});
  EXPECT_EQ(info.count, 3u);
  EXPECT_EQ(trash_size(), Bytes{6000});
  EXPECT_TRUE(trash_items().empty());
  auto calls = fake.calls();
  // One call comes from trash_info and one from trash_size: each asks again and neither reuses the
  // other's answer.
  ASSERT_EQ(calls.size(), 2u);  // trash_items runs nothing
  EXPECT_EQ(calls[0], powershell_argv(RECYCLE_BIN_STATS_SCRIPT));
  EXPECT_EQ(to_json_text(info), R"({"available":true,"size":6000,"count":3})");
}

TEST(RecycleBin, WithoutPowerShellTheBinReadsEmpty) {
  test::FakePrograms fake({});
  EXPECT_EQ(trash_info().count, 0u);
  // With no PowerShell the figures read as zero, so emptying counts as done with nothing freed and
  // is not an error.
  EXPECT_EQ(empty_trash().value(), Bytes{0});
}

TEST(RecycleBin, EmptyingAnEmptyBinRunsNoClear) {
  test::FakePrograms fake({"powershell"});
  fake.prints("powershell", "0 \r\n");
  EXPECT_EQ(empty_trash().value(), Bytes{0});
  // The first answer already says there is nothing to empty, so neither the clear script nor a
  // second query follows.
  EXPECT_EQ(fake.calls(), (std::vector<Argv>{powershell_argv(RECYCLE_BIN_STATS_SCRIPT)}));
}

TEST(RecycleBin, EmptyingAnswersWhatReallyWent) {
  // The freed figure is the size before less the size after: 6000 - 1000 = 5000 with one item
  // locked. If nothing changed, the answer is an error. An empty second answer reads as zero, so
  // all 10 bytes count as freed.
  struct Case {
    const char* what;
    const char* before;
    const char* after;
    bool ok;
    std::uint64_t freed;
  } cases[] = {
      {"all gone", "3 6000", "0 ", true, 6000},
      {"one locked item stays", "3 6000", "1 1000", true, 5000},
      {"nothing could go", "3 6000", "3 6000", false, 0},
      {"the second query failed", "2 10", "", true, 10},
  };
  for (const auto& c : cases) {
    ScriptedPowerShell ps;
    ps.stats = {c.before, c.after};
    auto r = empty_trash_with(ps.hooks());
    // ASSERT, since the lines below take the value or the error depending on this outcome.
    ASSERT_EQ(r.ok(), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(r.value(), Bytes{c.freed}) << c.what;
    } else {
      EXPECT_EQ(r.error(), "Couldn't empty the Recycle Bin — some items may be locked or in use.");
    }
    // The three steps are the same in each case, even when nothing could go, because the failure
    // is noticed only by comparing the two queries.
    EXPECT_EQ(ps.scripts,
              (std::vector<std::string>{RECYCLE_BIN_STATS_SCRIPT, CLEAR_RECYCLE_BIN_SCRIPT,
                                        RECYCLE_BIN_STATS_SCRIPT}))
        << c.what;
  }
}

TEST(RecycleBin, AutoEmptyStatusLooksFor0x1) {
  // The last value on the list of settings, 0X10, counts as on: the output is searched for the
  // text 0x1 in either case, and the number is not read as such.
  struct Case {
    const char* out;
    int exit_code;
    bool want;
  } cases[] = {
      {"\r\nHKEY_CURRENT_USER\\...\\StoragePolicy\r\n    08    REG_DWORD    0x1\r\n", 0, true},
      {"    08    REG_DWORD    0x0\r\n", 0, false},
      {"    08    REG_DWORD    0X10\r\n", 0, true},
      {"ERROR: The system was unable to find the specified registry key or value.\r\n", 1, false},
  };
  for (const auto& c : cases) {
    test::FakePrograms fake({"reg"});
    fake.prints("reg", c.out, c.exit_code);
    EXPECT_EQ(auto_empty_trash_status(), c.want) << c.out;
    EXPECT_EQ(fake.calls(), (std::vector<Argv>{{"reg", "query", STORAGE_POLICY_KEY, "/v", "08"}}));
  }
  test::FakePrograms none({});
  EXPECT_FALSE(auto_empty_trash_status());
}

TEST(RecycleBin, SettingAutoEmptyWritesTheStorageSenseValues) {
  {
    test::FakePrograms fake({"reg"});
    fake.prints("reg", "The operation completed successfully.\r\n");
    EXPECT_EQ(set_auto_empty_trash(true).value(),
              "Storage Sense will now empty the Recycle Bin after 30 days.");
    // Switching on takes three writes in this order; the last one carries the 30 days that the
    // message names.
    EXPECT_EQ(fake.calls(),
              (std::vector<Argv>{reg_add("01", "1"), reg_add("08", "1"), reg_add("256", "30")}));
  }
  {
    test::FakePrograms fake({"reg"});
    fake.prints("reg", "The operation completed successfully.\r\n");
    EXPECT_EQ(set_auto_empty_trash(false).value(), "Auto-empty Recycle Bin turned off.");
    // Switching off writes only 08, the value that the status query reads, and leaves the other
    // two as they were.
    EXPECT_EQ(fake.calls(), (std::vector<Argv>{reg_add("08", "0")}));
  }
}

TEST(RecycleBin, SettingAutoEmptyReportsAFailingReg) {
  test::FakePrograms fake({"reg"});
  fake.prints("reg", "", 1, "ERROR: Access is denied.\r\n");
  auto r = set_auto_empty_trash(true);
  ASSERT_FALSE(r.ok());
  // What reg printed becomes the error text, without its line ending.
  EXPECT_EQ(r.error(), "ERROR: Access is denied.");
  EXPECT_EQ(fake.calls().size(), 1u);  // stops at the first refusal

  test::FakePrograms silent({"reg"});
  silent.prints("reg", "", 5);
  // When reg fails without printing anything, the message is built from its exit code, so the
  // error is not left blank.
  EXPECT_EQ(set_auto_empty_trash(false).error(), "reg add failed with exit code 5");
}
