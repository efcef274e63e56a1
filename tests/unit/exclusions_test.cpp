// The exclusion list: how it is stored and read back, and how paths are matched against it.
#include <gtest/gtest.h>

#include "cleanup/exclusions.h"
#include "support/fixture.h"

using namespace tolvaris;
namespace fs = std::filesystem;

namespace {

std::string list_file(const test::FixtureHome& h) { return h.home + "/.tolvaris/exclusions.txt"; }

}  // namespace

TEST(Exclusions, AddStripsForwardSlashesOnlyAndNeverDuplicates) {
  test::FixtureHome h;
  EXPECT_EQ(add_exclusion("D:/Photos/").value(), (Exclusions{"D:/Photos"}));
  EXPECT_EQ(add_exclusion("D:\\Photos\\").value(), (Exclusions{"D:/Photos", "D:\\Photos\\"}));
  EXPECT_EQ(add_exclusion("D:/Photos").value(), (Exclusions{"D:/Photos", "D:\\Photos\\"}));
  EXPECT_EQ(add_exclusion("///").value().size(), 2u);
  EXPECT_EQ(add_exclusion("").value().size(), 2u);
  EXPECT_EQ(test::read_text(list_file(h)), "D:/Photos\nD:\\Photos\\");
}

TEST(Exclusions, RemoveTakesExactEntriesAndAlwaysRewrites) {
  test::FixtureHome h;
  test::write_text(list_file(h), "/a\n/b\n/a");
  EXPECT_EQ(remove_exclusion("/a/").value(), (Exclusions{"/a", "/b", "/a"}));
  EXPECT_EQ(test::read_text(list_file(h)), "/a\n/b\n/a");
  EXPECT_EQ(remove_exclusion("/a").value(), (Exclusions{"/b"}));
  EXPECT_EQ(test::read_text(list_file(h)), "/b");
}

TEST(Exclusions, ReadingTrimsLinesAndDropsBlankOnes) {
  test::FixtureHome h;
  struct Case {
    std::string file;
    Exclusions want;
  } cases[] = {
      {" C:\\Keep \r\n\r\nD:\\Other", {"C:\\Keep", "D:\\Other"}},
      {"\xEF\xBB\xBF/kept", {"\xEF\xBB\xBF/kept"}},  // a byte-order mark is not white space
      {"", {}},
  };
  for (const auto& c : cases) {
    test::write_text(list_file(h), c.file);
    EXPECT_EQ(get_exclusions().value(), c.want) << c.file;
  }
  fs::remove(list_file(h));
  EXPECT_TRUE(get_exclusions().value().empty());
}

TEST(Exclusions, WithoutHomeReadsEmptyAndWritesFail) {
  test::FixtureHome h;
  h.env.set("USERPROFILE", std::nullopt);
  h.env.set("HOME", std::nullopt);
  EXPECT_TRUE(get_exclusions().value().empty());
  auto r = add_exclusion("/x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No home directory");
  EXPECT_EQ(remove_exclusion("/x").error(), "No home directory");
}

TEST(Exclusions, MatchesByCanonicalComponents) {
  test::FixtureHome h;
  std::string projects = h.home + "/Projects";
  fs::create_directories(projects + "/app/cache");
  fs::create_directories(h.home + "/Projects2");
  Exclusions list{projects};
  EXPECT_TRUE(is_excluded(projects, list));
  EXPECT_TRUE(is_excluded(projects + "/app/cache", list));
  EXPECT_TRUE(is_excluded(projects + "//app/./cache/", list));
  EXPECT_FALSE(is_excluded(h.home + "/Projects2", list));
  // A deleted excluded folder protects nothing that exists, but still its own spelling.
  Exclusions gone{h.home + "/Gone"};
  EXPECT_TRUE(is_excluded(h.home + "/Gone/x", gone));
  EXPECT_FALSE(is_excluded(projects, gone));
  EXPECT_FALSE(is_excluded(projects, Exclusions{""}));
}

TEST(Exclusions, MatchesThroughLinks) {
  if (!test::may_make_links()) GTEST_SKIP() << test::no_links_here();
  test::FixtureHome h;
  std::string projects = h.home + "/Projects";
  fs::create_directories(projects + "/app/cache");
  fs::create_directory_symlink(projects, h.home + "/via-link");
  EXPECT_TRUE(is_excluded(h.home + "/via-link/app", Exclusions{projects}));  // resolved
  // An entry written through a link protects the real folder too.
  EXPECT_TRUE(is_excluded(projects + "/app", Exclusions{h.home + "/via-link"}));
}

TEST(Exclusions, AnEntryThatWouldNotReadBackAsWrittenIsRefused) {
  test::FixtureHome h;
  test::write_text(list_file(h), "/kept");
  for (const std::string& p :
       {std::string("/a\nb"), std::string("/a\n"), std::string(" /lead"), std::string("/trail "),
        std::string("\t/tab"), std::string("/tab\t/"), std::string("/cr\r"), std::string(" "),
        std::string("/nbsp\u00A0")}) {
    SCOPED_TRACE(p);
    auto r = add_exclusion(p);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("line break"), std::string::npos);
    EXPECT_EQ(test::read_text(list_file(h)), "/kept");
  }
  // Bytes that are not UTF-8 would make the whole list unreadable, so every removal would stop.
  for (const std::string& p : {std::string("/\xFF\xFE"), std::string("/caf\xE9"),
                               std::string("/cut\xC3"), std::string("/\xED\xA0\x80")}) {
    SCOPED_TRACE(p);
    auto r = add_exclusion(p);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "This folder can't be protected: its path is not valid UTF-8 text.");
    EXPECT_EQ(test::read_text(list_file(h)), "/kept");
    EXPECT_EQ(get_exclusions().value(), (Exclusions{"/kept"}));
  }
  // Blanks and tabs inside a name read back as written.
  EXPECT_EQ(add_exclusion("/in side\tx/").value(), (Exclusions{"/kept", "/in side\tx"}));
  EXPECT_EQ(get_exclusions().value(), (Exclusions{"/kept", "/in side\tx"}));
}
