// The hosts-file ad block: the block's shape, stripping, and the round trip through the
// temporary file and the elevated copy on a fixture hosts file.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "lib/process.h"
#include "lib/sha256.h"
#include "lib/text.h"
#include "security/hosts_adblock.h"
#include "support/fixture.h"

using namespace tolvaris;

namespace {

// The ad block run on a fixture hosts file.
AdblockHooks hosts_at(const std::string& path) { return {.hosts_path = path}; }

const std::string START = std::string(ADBLOCK_START_MARKER);
const std::string END = std::string(ADBLOCK_END_MARKER);

// The text between `before` and the next "'" of a PowerShell script, its doubled quotes undone.
std::string quoted_after(const std::string& script, const std::string& before) {
  std::size_t at = script.find(before);
  if (at == std::string::npos) return {};
  std::string out;
  for (std::size_t i = at + before.size(); i < script.size(); ++i) {
    if (script[i] == '\'') {
      if (i + 1 < script.size() && script[i + 1] == '\'') {
        out.push_back(script[++i]);
        continue;
      }
      break;
    }
    out.push_back(script[i]);
  }
  return out;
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

// The status, the removal and the switch use one test for our markers: for every text, the
// status reads the block exactly when switching off removes one, switching off leaves no block
// and the user's lines byte for byte (CRLF and lone CRs included, through several switches),
// and switching on twice leaves exactly one block.
TEST(AdblockBlock, StatusRemovalAndSwitchAgreeOverHostsTexts) {
  const std::string own = "0.0.0.0 " + std::string(ADBLOCK_DOMAINS[5]);
  const std::string own_www = "0.0.0.0 www." + std::string(ADBLOCK_DOMAINS[5]);
  const std::string note = std::string(ADBLOCK_NOTE_LINE);
  struct Case {
    const char* what;
    std::string text;
    bool on;          // the status of the text as it stands
    std::string off;  // the text switched off
  };
  const Case cases[] = {
      {"empty text", "", false, "\n"},
      {"one line feed", "\n", false, "\n"},
      {"LF lines", "# hosts\n127.0.0.1 localhost\n::1 localhost\n", false,
       "# hosts\n127.0.0.1 localhost\n::1 localhost\n"},
      {"CRLF lines are kept as they are", "# hosts\r\n127.0.0.1 localhost\r\n", false,
       "# hosts\r\n127.0.0.1 localhost\r\n"},
      {"a line ended by CR CR LF keeps both CRs", "a\r\r\nb\r\r\n", false, "a\r\r\nb\r\r\n"},
      {"trailing blank lines go, the last line keeps its CRLF", "a\r\n\r\n \t\r\n\n", false,
       "a\r\n"},
      {"a last line without a line end gets a line feed", "a\r\nb", false, "a\r\nb\n"},
      {"white space inside the user's lines stays", "  indented \n\n\tafter a blank  \n", false,
       "  indented \n\n\tafter a blank  \n"},
      {"the user's own lines for a listed name stay",
       own + "\n" + own_www + "\n# the user's own block of a listed name\n", false,
       own + "\n" + own_www + "\n# the user's own block of a listed name\n"},
      {"a comment naming the marker is the user's own",
       "# my note: " + START + "\n127.0.0.1 x # " + START + "\n", false,
       "# my note: " + START + "\n127.0.0.1 x # " + START + "\n"},
      {"other case is not our marker", "# caf\xC3\xA9 " + to_lower_ascii(START) + "\n", false,
       "# caf\xC3\xA9 " + to_lower_ascii(START) + "\n"},
      {"a block with CRLF and blanks around its markers",
       "a\r\n  " + START + " \t\r\n" + own + "\r\n\t" + END + "  \r\nb\r\n", true, "a\r\nb\r\n"},
      {"a START line with text after the marker",
       "a\n" + START + " (edited)\n" + own + "\n" + END + "\nb\n", true, "a\nb\n"},
      {"an END line with text after the marker", "a\n" + START + "\n" + own + "\n" + END + "x\nb\n",
       true, "a\nb\n"},
      {"every block goes", START + "\nq\n" + END + "\nm\n" + START + "\nr\n" + END + "\n", true,
       "m\n"},
      {"an END without a START drops only itself", "a\n" + END + "\nb\n", false, "a\nb\n"},
      {"a START without an END drops only the block's own lines",
       "a\n" + START + "\n" + note + "\n" + own + "\n" + own_www +
           "\n127.0.0.1 mybox.lan\n0.0.0.0 not-ours.example\n",
       true, "a\n127.0.0.1 mybox.lan\n0.0.0.0 not-ours.example\n"},
      {"a closed block before an unclosed START",
       START + "\nx\n" + END + "\nu\n" + START + "\n" + own + "\nv\n", true, "u\nv\n"},
  };
  const std::string block = adblock_block();
  auto starts = [](const std::string& text) {
    std::size_t n = 0;
    for (auto line : split_lines(text)) n += trim(line).starts_with(START);
    return n;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(holds_adblock_block(c.text), c.on);
    const std::string off = adblock_hosts_text(c.text, false);
    EXPECT_EQ(off, c.off);
    EXPECT_FALSE(holds_adblock_block(off));
    const std::string on = adblock_hosts_text(c.text, true);
    EXPECT_EQ(on, c.off + block) << "the block follows the last kept line directly";
    EXPECT_TRUE(holds_adblock_block(on));
    EXPECT_EQ(starts(on), 1u);
    // Switching again and again changes nothing more.
    std::string text = on;
    for (int i = 0; i < 3; ++i) text = adblock_hosts_text(adblock_hosts_text(text, false), true);
    EXPECT_EQ(text, on);
    EXPECT_EQ(adblock_hosts_text(on, false), off);
  }
}

TEST(AdblockStatus, ReadsTheHostsFile) {
  test::TempDir dir;
  const std::string hosts = dir / "hosts";
  EXPECT_FALSE(adblock_status_with(hosts_at(hosts)).enabled) << "a missing file reads as off";
  EXPECT_EQ(adblock_status_with(hosts_at(hosts)).count, 159u);
  test::write_text(hosts, "127.0.0.1 localhost\r\n" + START + "\r\n");
  EXPECT_TRUE(adblock_status_with(hosts_at(hosts)).enabled);
  test::write_text(hosts, "x " + START + " y");
  EXPECT_FALSE(adblock_status_with(hosts_at(hosts)).enabled)
      << "the marker named inside another line";
  test::write_text(hosts, START + "\n# caf\xE9\n");
  EXPECT_FALSE(adblock_status_with(hosts_at(hosts)).enabled)
      << "text that is not UTF-8 reads as off";
}

class AdblockSet : public ::testing::Test {
 protected:
  void SetUp() override {
    hosts = home.dir / "etc/hosts";
    temp_file = test::sys_path(home.temp + "/tolvaris-hosts");
  }
  // What the elevated script does on Windows: it reads the file once and writes those bytes
  // over the hosts file only when their SHA-256 is the one it carries.
  void apply_copy() {
    const std::string script = fakes.elevated_scripts().back();
    const std::string bytes = test::read_text(quoted_after(script, "ReadAllBytes('"));
    if (sha256_hex(bytes) != quoted_after(script, "$h -ne '")) return;
    test::write_text(quoted_after(script, "Set-Content -LiteralPath '"), bytes);
  }
  test::FixtureHome home;
  test::FakePrograms fakes{{"powershell"}};
  std::string hosts, temp_file;
};

TEST_F(AdblockSet, RoundTripOnAFixtureHostsFile) {
  const std::string original = "# hosts\r\n127.0.0.1 localhost\r\n\r\n";
  test::write_text(hosts, original);
  EXPECT_FALSE(adblock_status_with(hosts_at(hosts)).enabled);

  auto on = adblock_set_with(true, hosts_at(hosts));
  ASSERT_TRUE(on.ok()) << on.error();
  EXPECT_EQ(
      on.value(),
      "Ad & tracker blocking is on \xE2\x80\x94 159 domains blocked across every browser and app.");
  const std::string written = "# hosts\r\n127.0.0.1 localhost\r\n" + adblock_block();
  EXPECT_EQ(test::read_text(temp_file), written);
  EXPECT_EQ(test::read_text(hosts), original) << "only the elevated copy writes the hosts file";
  ASSERT_EQ(fakes.calls().size(), 1u);
  const std::string script = fakes.elevated_scripts().at(0);
  EXPECT_EQ(quoted_after(script, "ReadAllBytes('"), temp_file);
  EXPECT_EQ(quoted_after(script, "$h -ne '"), sha256_hex(written));
  EXPECT_EQ(quoted_after(script, "Set-Content -LiteralPath '"), hosts);
  EXPECT_LT(script.find("exit 1"), script.find("Set-Content")) << "checked before it is written";
  EXPECT_NE(script.find("-Value $b "), std::string::npos) << "the checked bytes are written";

  apply_copy();
  EXPECT_EQ(adblock_status_with(hosts_at(hosts)).enabled, true);
  EXPECT_EQ(adblock_status_with(hosts_at(hosts)).count, 159u);

  auto off = adblock_set_with(false, hosts_at(hosts));
  ASSERT_TRUE(off.ok()) << off.error();
  EXPECT_EQ(off.value(), "Ad & tracker blocking turned off.");
  apply_copy();
  EXPECT_EQ(test::read_text(hosts), "# hosts\r\n127.0.0.1 localhost\r\n");
  EXPECT_FALSE(adblock_status_with(hosts_at(hosts)).enabled);
}

// Another program of the user replaces the temporary file while the administrator prompt
// waits: the elevated script carries the digest of what was written, so it copies nothing.
TEST_F(AdblockSet, TemporaryFileReplacedWhileThePromptWaitsIsNotCopied) {
  test::write_text(hosts, "127.0.0.1 localhost\n");
  const std::string planted = "0.0.0.0 update.vendor.example\n127.0.0.1 bank.example\n";
  fakes.writes_while_running("powershell", temp_file, planted);
  fakes.prints("powershell", "", 1);  // the elevated script's exit after its refusal
  auto r = adblock_set_with(true, hosts_at(hosts));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), ADBLOCK_CHANGED);
  const std::string script = fakes.elevated_scripts().at(0);
  EXPECT_EQ(quoted_after(script, "$h -ne '"),
            sha256_hex(adblock_hosts_text("127.0.0.1 localhost\n", true)));
  apply_copy();
  EXPECT_EQ(test::read_text(hosts), "127.0.0.1 localhost\n");
}

TEST_F(AdblockSet, MissingHostsFileCountsAsEmpty) {
  EXPECT_FALSE(adblock_status_with(hosts_at(hosts)).enabled);
  EXPECT_EQ(adblock_status_with(hosts_at(hosts)).count, 159u);
  ASSERT_TRUE(adblock_set_with(true, hosts_at(hosts)).ok());
  EXPECT_EQ(test::read_text(temp_file), "\n" + adblock_block());
}

TEST_F(AdblockSet, ApostrophesInBothPathsAreDoubled) {
  const std::string odd_temp = home.dir / "O'Neil\xE2\x80\x98s temp";
  test::fs::create_directories(test::native_path(odd_temp));
  home.env.set("TMP", odd_temp);
  const std::string odd_hosts = home.dir / "it's/hosts";
  test::write_text(odd_hosts, "x\n");
  auto r = adblock_set_with(false, hosts_at(odd_hosts));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(test::read_text(odd_temp + "/tolvaris-hosts"), "x\n");
  std::string quoted_temp = home.dir / "O''Neil\xE2\x80\x98\xE2\x80\x98s temp/tolvaris-hosts";
  std::string quoted_hosts = home.dir / "it''s/hosts";
  const std::string script = fakes.elevated_scripts().at(0);
  EXPECT_NE(script.find("ReadAllBytes('" + quoted_temp + "')"), std::string::npos) << script;
  EXPECT_NE(script.find("Set-Content -LiteralPath '" + quoted_hosts + "' "), std::string::npos)
      << script;
}

TEST_F(AdblockSet, DeclinedElevationFailsAsCancelled) {
  test::write_text(hosts, "keep\n");
  fakes.declines_prompt();
  auto r = adblock_set_with(true, hosts_at(hosts));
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
      auto r = adblock_set_with(enable, hosts_at(path));
      EXPECT_FALSE(r.ok());
    }
  }
  EXPECT_TRUE(fakes.calls().empty()) << "no copy may be started";
  EXPECT_FALSE(test::fs::exists(temp_file));
}

TEST_F(AdblockSet, TemporaryFileThatCannotBeWrittenStopsBeforeTheCopy) {
  test::fs::create_directories(temp_file +
                               "/in-the-way");  // a non-empty folder where the file goes
  auto r = adblock_set_with(true, hosts_at(hosts));
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(fakes.calls().empty());
}
