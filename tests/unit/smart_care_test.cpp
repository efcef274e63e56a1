// The smart-care run: safe junk deleted once each, duplicates moved only from the personal
// folders, the delete and move rules applied, and the cancel flag obeyed.
#include <gtest/gtest.h>

#include "cleanup/smart_care.h"
#include "files/duplicates.h"
#include "lib/scan_state.h"
#include "support/fixture.h"
#include "support/trash_fixture.h"

using namespace tolvaris;
namespace fs = std::filesystem;

namespace {

struct ScanReset {
  ~ScanReset() { begin_scan(); }
};

}  // namespace

TEST(SmartCare, WithoutHomeFailsAndTouchesNothing) {
  test::FixtureHome h;
  test::write_sized(h.temp + "/a.tmp", 5);
  h.env.set("USERPROFILE", std::nullopt);
  h.env.set("HOME", std::nullopt);
  auto r = run_smart_care({});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Couldn't locate your home folder.");
  EXPECT_TRUE(fs::exists(h.temp + "/a.tmp"));
}

TEST(SmartCare, DeletesEachSafeItemOnceAndLeavesUnsafeCategories) {
  test::FixtureHome h;
  begin_scan();
  for (int i = 0; i < 3; ++i) test::write_sized(h.temp + "/t" + std::to_string(i), 100);
  // windows-caches lists INetCache/Office; office lists the files inside it.
  test::write_sized(h.local + "/Microsoft/Windows/INetCache/Office/a", 10);
  test::write_sized(h.local + "/Microsoft/Windows/INetCache/Office/b", 10);
  test::write_sized(h.roaming + "/Code/Cache/blob", 8);  // app-caches and dev-ide alike
  test::write_sized(h.temp + "/kept.tmp", 1);
  test::write_text(h.home + "/.tolvaris/exclusions.txt", h.temp + "/kept.tmp");
  test::write_sized(h.home + "/Downloads/setup.exe", 9);
  test::write_sized(h.home + "/.conda/pkgs/numpy/x", 9);
  test::write_sized(h.home + "/go/pkg/mod/m/x", 9);

  auto r = run_smart_care({}).value();
  EXPECT_EQ(r.deleted, 5u);  // t0..t2 once each, the Office folder, Code/Cache/blob once
  EXPECT_EQ(r.failed, 3u);   // the Office files (gone with their folder) and the excluded file
  EXPECT_EQ(r.moved, 0u);
  EXPECT_EQ(r.freed, Bytes{300u + 20 + 8});
  EXPECT_FALSE(test::present(h.temp + "/t0"));
  EXPECT_FALSE(test::present(h.local + "/Microsoft/Windows/INetCache/Office"));
  EXPECT_TRUE(fs::exists(h.temp + "/kept.tmp"));
  EXPECT_TRUE(fs::exists(h.home + "/Downloads/setup.exe"));
  EXPECT_TRUE(fs::exists(h.home + "/.conda/pkgs/numpy/x"));
  EXPECT_TRUE(fs::exists(h.home + "/go/pkg/mod/m/x"));
}

TEST(SmartCare, CancelStopsBeforeAnythingIsRemoved) {
  test::FixtureHome h;
  ScanReset reset;
  test::write_sized(h.temp + "/t.tmp", 100);
  test::write_sized(h.home + "/Documents/dup.txt", 5);
  begin_scan();
  cancel_scan();
  auto r = run_smart_care({h.home + "/Documents/dup.txt"}).value();
  EXPECT_EQ(r.deleted + r.moved + r.failed, 0u);
  EXPECT_EQ(r.freed, Bytes{0});
  EXPECT_TRUE(fs::exists(h.temp + "/t.tmp"));
  EXPECT_TRUE(fs::exists(h.home + "/Documents/dup.txt"));
}

// Links, the freedesktop trash's folder, and names that are not UTF-8 (Windows names are
// UTF-16).
#ifndef _WIN32
TEST(SmartCare, MovesOnlyDuplicatesInsidePersonalFolders) {
  test::TrashHome t;
  REQUIRE_FIXTURE_TRASH(t);
  begin_scan();
  std::string home = t.home;
  test::write_sized(home + "/Documents/copy.txt", 5);
  test::write_sized(home + "/Music/song.mp3", 7);
  test::write_sized(home + "/AppData/Roaming/copy.txt", 5);
  test::write_sized(home + "/Videos/copy.txt", 5);
  fs::create_directories(home + "/Pictures");
  fs::create_symlink(home + "/Music/song.mp3", home + "/Pictures/link.mp3");
  fs::create_directory_symlink(home + "/Videos", home + "/Documents/videos-link");
  // Written inside Documents, but really in Videos: dropped like Videos itself.
  auto r = run_smart_care(
               {home + "/Documents/copy.txt", home + "/Documents//copy.txt",
                home + "/AppData/Roaming/copy.txt", home + "/Videos/copy.txt",
                home + "/Documents/../Videos/copy.txt", home + "/Documents/videos-link/copy.txt",
                home + "/Documents/missing.txt", home + "/Music", home + "/Pictures/link.mp3"})
               .value();
  // The link is readable (followed) and inside Pictures, so it is taken, then refused as a link;
  // Music counts as inside its own root but, a protected folder itself, is not moved away.
  EXPECT_EQ(r.moved, 1u);
  EXPECT_EQ(r.failed, 2u);
  EXPECT_EQ(r.deleted, 0u);
  EXPECT_EQ(r.freed, Bytes{0});
  EXPECT_TRUE(fs::exists(t.trash_files + "/copy.txt"));
  EXPECT_TRUE(fs::exists(home + "/Music/song.mp3"));
  EXPECT_TRUE(fs::exists(home + "/AppData/Roaming/copy.txt"));
  EXPECT_TRUE(fs::exists(home + "/Videos/copy.txt"));
  EXPECT_FALSE(test::present(home + "/.tolvaris/removals.json"));
}

TEST(SmartCare, ADuplicateShownLossilyNeverMovesTheFileItsTextSpells) {
  test::TrashHome t;
  REQUIRE_FIXTURE_TRASH(t);
  begin_scan();
  const std::string docs = t.home + "/Documents";
  // Two copies whose names are not UTF-8 and both read "photo\uFFFD.jpg", beside a unique
  // photo really named so.
  test::write_text(docs + "/photo\xFF.jpg", "same bytes");
  test::write_text(docs + "/photo\xFE.jpg", "same bytes");
  test::write_text(docs + "/photo\uFFFD.jpg", "the only copy");
  auto groups = find_duplicate_groups({docs});
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].files.size(), 2u);
  EXPECT_EQ(groups[0].files[1].path, docs + "/photo\uFFFD.jpg");
  // As the page sends it: every copy but the first.
  auto r = run_smart_care({groups[0].files[1].path}).value();
  EXPECT_EQ(r.moved, 0u);
  EXPECT_EQ(r.failed, 1u);
  EXPECT_EQ(test::read_text(docs + "/photo\uFFFD.jpg"), "the only copy");
  EXPECT_TRUE(fs::exists(docs + "/photo\xFF.jpg"));
  EXPECT_TRUE(fs::exists(docs + "/photo\xFE.jpg"));
}
#endif
