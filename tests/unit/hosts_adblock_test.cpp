// The hosts-file ad block: the block's shape, stripping, and the round trip through the
// temporary file and the elevated copy on a fixture hosts file.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "lib/process.h"
#include "lib/text.h"
#include "security/hosts_adblock.h"
#include "support/fixture.h"

using namespace tolvaris;

namespace {

const std::string START = std::string(ADBLOCK_START_MARKER);
const std::string END = std::string(ADBLOCK_END_MARKER);

std::string copy_script(const std::string& temp_file, const std::string& hosts) {
  return "Copy-Item -LiteralPath '" + temp_file + "' -Destination '" + hosts +
         "' -Force -ErrorAction Stop; ipconfig /flushdns | Out-Null";
}

}  // namespace

TEST(AdblockBlock, HoldsTwoLinesPerDomainBetweenTheMarkers) {
  std::set<std::string_view> distinct(ADBLOCK_DOMAINS.begin(), ADBLOCK_DOMAINS.end());
  EXPECT_EQ(distinct.size(), ADBLOCK_DOMAINS.size()) << "a name is listed twice";
  for (auto d : ADBLOCK_DOMAINS) {
    EXPECT_EQ(to_lower_ascii(d), d);
    EXPECT_FALSE(d.empty() || d.back() == '.') << d;
  }

  std::string block = adblock_block();
  EXPECT_EQ(block.find('\r'), std::string::npos);
  EXPECT_EQ(block.back(), '\n');
  auto lines = split_lines(block);
  ASSERT_EQ(lines.size(), 2 * ADBLOCK_DOMAINS.size() + 3);
  EXPECT_EQ(lines.front(), ADBLOCK_START_MARKER);
  EXPECT_EQ(lines[1], ADBLOCK_NOTE_LINE);
  for (std::size_t i = 0; i < ADBLOCK_DOMAINS.size(); ++i) {
    EXPECT_EQ(lines[2 + 2 * i], "0.0.0.0 " + std::string(ADBLOCK_DOMAINS[i]));
    EXPECT_EQ(lines[3 + 2 * i], "0.0.0.0 www." + std::string(ADBLOCK_DOMAINS[i]));
  }
  EXPECT_EQ(lines.back(), ADBLOCK_END_MARKER);
}

// Whatever the markers say, a block written into a hosts text and removed again leaves the
// text byte for byte, and the status reads the block that was written.
TEST(AdblockBlock, WrittenThenRemovedLeavesTheHostsTextAsItWas) {
  test::TempDir dir;
  const std::string hosts = dir / "hosts";
  const std::string listed = std::string(ADBLOCK_DOMAINS[0]);
  const std::string texts[] = {
      "\n",
      "127.0.0.1 localhost\n",
      "# hosts\n127.0.0.1 localhost\n::1 localhost\n",
      "0.0.0.0 " + listed + "\n0.0.0.0 www." + listed +
          "\n# the user's own block of a listed name\n",
      "  indented\n\n\tafter a blank line\n",
      "# caf\xC3\xA9 \xE2\x80\x94 " + to_lower_ascii(START) + "\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::string on = adblock_hosts_text(text, true);
    EXPECT_EQ(on.find(START), text.size());
    EXPECT_EQ(on.find(START, text.size() + 1), std::string::npos);
    EXPECT_EQ(adblock_hosts_text(on, true), on);
    EXPECT_EQ(adblock_hosts_text(on, false), text);
    EXPECT_EQ(strip_adblock_block(on), text);

    test::write_text(hosts, on);
    EXPECT_TRUE(adblock_status(hosts).enabled);
    test::write_text(hosts, adblock_hosts_text(on, false));
    EXPECT_FALSE(adblock_status(hosts).enabled);
  }
}

TEST(StripAdblockBlock, Cases) {
  const std::string own = "0.0.0.0 " + std::string(ADBLOCK_DOMAINS[5]);
  const std::string own_www = "0.0.0.0 www." + std::string(ADBLOCK_DOMAINS[5]);
  struct Case {
    const char* what;
    std::string in, out;
  };
  const Case cases[] = {
      {"empty text", "", ""},
      {"CRLF lines become LF, a last line without LF gets one", "a\r\nb\r\nc", "a\nb\nc\n"},
      {"a whole block goes", "a\n" + START + "\n" + own + "\n" + END + "\nb\n", "a\nb\n"},
      {"markers with blanks around them are recognised",
       "a\n  " + START + " \t\n" + own + "\n\t" + END + "  \nb\n", "a\nb\n"},
      {"a marker after other text on its line stays", "x " + START + "\n", "x " + START + "\n"},
      {"an END without a START drops only itself", "a\n" + END + "\nb\n", "a\nb\n"},
      {"every block goes", START + "\nq\n" + END + "\nm\n" + START + "\nr\n" + END + "\n", "m\n"},
      {"a START without an END drops only the block's own lines",
       "a\n" + START + "\n" + std::string(ADBLOCK_NOTE_LINE) + "\n" + own + "\n" + own_www +
           "\n127.0.0.1 mybox.lan\n0.0.0.0 not-ours.example\n",
       "a\n127.0.0.1 mybox.lan\n0.0.0.0 not-ours.example\n"},
      {"a closed block before an unclosed START",
       START + "\nx\n" + END + "\nu\n" + START + "\n" + own + "\nv\n", "u\nv\n"},
      {"blank lines are kept", "a\n\n\nb\n\n", "a\n\n\nb\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(strip_adblock_block(c.in), c.out);
  }
}

TEST(AdblockHostsText, NewTextOnAndOff) {
  const std::string block = adblock_block();
  EXPECT_EQ(adblock_hosts_text("127.0.0.1 localhost\r\n# note\r\n\r\n \r\n", true),
            "127.0.0.1 localhost\n# note\n" + block);
  EXPECT_EQ(adblock_hosts_text("", true), "\n" + block);
  EXPECT_EQ(adblock_hosts_text("", false), "\n");
  EXPECT_EQ(adblock_hosts_text("  indented\n\n\n", false), "  indented\n");
  std::string once = adblock_hosts_text("h\n", true);
  EXPECT_EQ(adblock_hosts_text(once, true), once);
  EXPECT_EQ(adblock_hosts_text(once, false), "h\n");
}

class AdblockSet : public ::testing::Test {
 protected:
  void SetUp() override {
    hosts = home.dir / "etc/hosts";
    temp_file = home.temp + "/tolvaris-hosts";
  }
  // What the elevated copy does on Windows.
  void apply_copy() { test::write_text(hosts, test::read_text(temp_file)); }

  test::FixtureHome home;
  test::FakePrograms fakes{{"powershell"}};
  std::string hosts, temp_file;
};

TEST_F(AdblockSet, RoundTripOnAFixtureHostsFile) {
  const std::string original = "# hosts\r\n127.0.0.1 localhost\r\n\r\n";
  test::write_text(hosts, original);
  EXPECT_FALSE(adblock_status(hosts).enabled);

  auto on = adblock_set(true, hosts);
  ASSERT_TRUE(on.ok()) << on.error();
  EXPECT_EQ(
      on.value(),
      "Ad & tracker blocking is on \xE2\x80\x94 159 domains blocked across every browser and app.");
  EXPECT_EQ(test::read_text(temp_file), "# hosts\n127.0.0.1 localhost\n" + adblock_block());
  EXPECT_EQ(test::read_text(hosts), original) << "only the elevated copy writes the hosts file";
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0],
            (std::vector<std::string>{"powershell", "-NoProfile", "-Command",
                                      elevated_outer_script(copy_script(temp_file, hosts))}));

  apply_copy();
  EXPECT_EQ(adblock_status(hosts).enabled, true);
  EXPECT_EQ(adblock_status(hosts).count, 159u);

  auto off = adblock_set(false, hosts);
  ASSERT_TRUE(off.ok()) << off.error();
  EXPECT_EQ(off.value(), "Ad & tracker blocking turned off.");
  apply_copy();
  EXPECT_EQ(test::read_text(hosts), "# hosts\n127.0.0.1 localhost\n");
  EXPECT_FALSE(adblock_status(hosts).enabled);
}

TEST_F(AdblockSet, MissingHostsFileCountsAsEmpty) {
  EXPECT_FALSE(adblock_status(hosts).enabled);
  EXPECT_EQ(adblock_status(hosts).count, 159u);
  ASSERT_TRUE(adblock_set(true, hosts).ok());
  EXPECT_EQ(test::read_text(temp_file), "\n" + adblock_block());
}

TEST_F(AdblockSet, ApostrophesInBothPathsAreDoubled) {
  const std::string odd_temp = home.dir / "O'Neil\xE2\x80\x98s temp";
  test::fs::create_directories(odd_temp);
  home.env.set("TMP", odd_temp);
  const std::string odd_hosts = home.dir / "it's/hosts";
  test::write_text(odd_hosts, "x\n");
  ASSERT_TRUE(adblock_set(false, odd_hosts).ok());
  EXPECT_EQ(test::read_text(odd_temp + "/tolvaris-hosts"), "x\n");
  std::string quoted_temp = home.dir / "O''Neil\xE2\x80\x98\xE2\x80\x98s temp/tolvaris-hosts";
  std::string quoted_hosts = home.dir / "it''s/hosts";
  EXPECT_EQ(fakes.calls().at(0).at(3),
            elevated_outer_script(copy_script(quoted_temp, quoted_hosts)));
}

TEST_F(AdblockSet, DeclinedElevationFailsAsCancelled) {
  test::write_text(hosts, "keep\n");
  fakes.declines_prompt();
  auto r = adblock_set(true, hosts);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Cancelled at the administrator prompt.");
  EXPECT_EQ(test::read_text(hosts), "keep\n");
}

TEST_F(AdblockSet, UnreadableOrUndecodableOriginalIsNeverReplaced) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"cannot be read (a folder in its place)",
       [](const std::string& p) { test::fs::create_directories(p); }},
      {"UTF-16 with a byte-order mark",
       [](const std::string& p) {
         test::write_text(p, std::string("\xFF\xFE"
                                         "1\0"
                                         "2\0",
                                         6));
       }},
      {"UTF-16 without a byte-order mark",
       [](const std::string& p) { test::write_text(p, std::string("a\0b\0", 4)); }},
      {"Latin-1 bytes", [](const std::string& p) { test::write_text(p, "# caf\xE9\n"); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = home.dir / ("bad" + std::to_string(n++) + "/hosts");
    c.make(path);
    for (bool enable : {true, false}) {
      auto r = adblock_set(enable, path);
      EXPECT_FALSE(r.ok());
    }
  }
  EXPECT_TRUE(fakes.calls().empty()) << "no copy may be started";
  EXPECT_FALSE(test::fs::exists(temp_file));
}

TEST_F(AdblockSet, TemporaryFileThatCannotBeWrittenStopsBeforeTheCopy) {
  test::fs::create_directories(temp_file +
                               "/in-the-way");  // a non-empty folder where the file goes
  auto r = adblock_set(true, hosts);
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(fakes.calls().empty());
}

TEST(AdblockStatus, MarkerAnywhereCountsAsOn) {
  test::TempDir dir;
  test::write_text(dir / "hosts", "x " + START + " y");
  EXPECT_TRUE(adblock_status(dir / "hosts").enabled);
  test::write_text(dir / "hosts", "# === tolvaris ad & tracker block start ===\n");
  EXPECT_FALSE(adblock_status(dir / "hosts").enabled);
  test::write_text(dir / "hosts", START + "\n# caf\xE9\n");
  EXPECT_FALSE(adblock_status(dir / "hosts").enabled) << "text that is not UTF-8 reads as off";
}
