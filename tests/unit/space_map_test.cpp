// The Space Map's reasons: each entry says why a move to the Recycle Bin leaves it where it is,
// and says nothing exactly when move_to_trash would move it.
#include <gtest/gtest.h>

#include <map>

#include "cleanup/exclusions.h"
#include "cleanup/removal.h"
#include "cleanup/space_map.h"
#include "support/fixture.h"
#include "support/trash_fixture.h"

using namespace tolvaris;

TEST(SpaceMap, EachRefusedMoveHasItsOwnReasonAndTheMoveAgrees) {
  test::TrashHome t;
  REQUIRE_FIXTURE_TRASH(t);
  const std::string h = t.home;
  test::write_text(h + "/Documents/cv.txt", "cv");
  test::write_text(h + "/Kept/k.txt", "k");
  test::write_text(h + "/Box/Inner/i.txt", "i");
  test::write_text(h + "/Games/g.dat", "g");
  test::write_text(h + "/notes.txt", "n");
#ifndef _WIN32
  test::fs::create_directory_symlink(h + "/Games", h + "/Shortcut");
#endif
  ASSERT_TRUE(add_exclusion(h + "/Kept").ok());
  ASSERT_TRUE(add_exclusion(h + "/Box/Inner").ok());

  struct Case {
    std::string path;
    std::string why;
  };
  const Case cases[] = {
      {h + "/Documents", "it is a protected folder"},
      {h + "/Kept", "it is excluded from cleaning"},
      {h + "/Kept/k.txt", "it is excluded from cleaning"},
      {h + "/Box", "it holds a protected or excluded folder"},
#ifndef _WIN32
      {h + "/Shortcut", "it is a link, and links stay where they are"},
#endif
      {h + "/gone.txt", "it is no longer there"},
      {h, "it is your home folder or holds it"},
      {"Games", "its location could not be checked"},
      {h + "/Documents/cv.txt", ""},
      {h + "/Games", ""},
      {h + "/notes.txt", ""},
  };
  const Exclusions list = get_exclusions().value();
  for (const auto& c : cases) EXPECT_EQ(trash_refusal(c.path, list), c.why) << c.path;

  auto view = space_map("");
  ASSERT_TRUE(view.ok()) << view.error();
  std::map<std::string, std::string> kept;
  for (const auto& e : view.value().entries) kept[e.name] = e.kept;
  EXPECT_EQ(kept["Documents"], "it is a protected folder");
  EXPECT_EQ(kept["Kept"], "it is excluded from cleaning");
#ifndef _WIN32
  EXPECT_EQ(kept["Shortcut"], "it is a link, and links stay where they are");
#endif
  EXPECT_EQ(kept["Games"], "");

  // The refused stay, the rest go.
  REQUIRE_RECYCLE_BIN();
  for (const auto& c : cases) {
    EXPECT_EQ(move_to_trash({c.path}), c.why.empty() ? 1u : 0u) << c.path;
  }
}

TEST(SpaceMap, AnUnreadableExclusionListKeepsEveryEntry) {
  test::FixtureHome h;
  test::write_text(h.home + "/Games/g.dat", "g");
  test::write_text(h.home + "/.tolvaris/exclusions.txt", "/kept\n\xFF\xFE");
  auto view = space_map("");
  ASSERT_TRUE(view.ok()) << view.error();
  ASSERT_FALSE(view.value().entries.empty());
  for (const auto& e : view.value().entries) {
    EXPECT_EQ(e.kept, "the exclusion list could not be read") << e.name;
  }
}
