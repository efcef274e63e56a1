// Deleting under the refusal rules, removal that a swapped-in link cannot redirect, and moving
// to a fixture trash.
#include <gtest/gtest.h>

#include "cleanup/removal.h"
#include "support/fixture.h"
#include "support/trash_fixture.h"

using namespace tolvaris;
namespace fs = std::filesystem;

namespace {

using Counts = std::pair<std::uint64_t, std::uint64_t>;

bool present(const std::string& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

void write_exclusions(const std::string& home, const std::string& text) {
  test::write_text(home + "/.tolvaris/exclusions.txt", text);
}

}  // namespace

TEST(DeletePaths, RefusesWhatTheRulesProtect) {
  struct Case {
    const char* what;
    std::string path;  // relative to the fixture folder
  } cases[] = {
      {"outside home and temp", "outside/file.txt"},
      {"home itself", "home"},
      {"Desktop", "home/Desktop"},
      {"inside Documents", "home/Documents/cv.txt"},
      {"inside Downloads", "home/Downloads/a.zip"},
      {"Pictures", "home/Pictures"},
      {"inside Movies", "home/Movies/m.mkv"},
      {"inside Music", "home/Music/x/song.mp3"},
      {"inside Library/Mobile Documents", "home/Library/Mobile Documents/f"},
      {"inside Library/CloudStorage", "home/Library/CloudStorage/f"},
      {"excluded", "home/AppData/Local/Temp/kept/x"},
      {"contains an excluded folder", "home/Videos"},
      {"contains a protected folder", "home/Library"},
      {"temp folder itself", "home/AppData/Local/Temp"},
      {"contains the temp folder", "home/AppData/Local"},
      {"link to a folder", "home/Videos/link"},
      {"link to a file", "home/AppData/Local/Temp/file-link"},
      {"missing", "home/Videos/missing"},
  };
  test::FixtureHome h;
  for (const char* f : {"outside/file.txt", "home/Desktop/d", "home/Documents/cv.txt", "home/Downloads/a.zip",
                        "home/Pictures/p", "home/Movies/m.mkv", "home/Music/x/song.mp3",
                        "home/Library/Mobile Documents/f", "home/Library/CloudStorage/f",
                        "home/AppData/Local/Temp/kept/x", "home/Videos/keep/v", "outside/big/b"}) {
    test::write_sized(h.dir / f, 10);
  }
  fs::create_directory_symlink(h.dir / "outside/big", h.home + "/Videos/link");
  fs::create_symlink(h.dir / "outside/file.txt", h.temp + "/file-link");
  write_exclusions(h.home, h.temp + "/kept\n" + h.home + "/Videos/keep");

  for (const auto& c : cases) {
    std::string p = h.dir / c.path;
    bool existed = present(p);
    EXPECT_EQ(delete_paths({p}), (Counts{0, 0})) << c.what;
    EXPECT_EQ(present(p), existed) << c.what;
  }
  EXPECT_TRUE(fs::exists(h.dir / "outside/big/b"));
  EXPECT_TRUE(fs::exists(h.dir / "outside/file.txt"));
}

TEST(DeletePaths, RefusesAPathThatHoldsTheHomeFolder) {
  test::FixtureHome h;
  // Temp is the fixture folder's "t"; the home lies inside it.
  std::string t = h.dir / "t";
  std::string home = t + "/users/ana";
  test::write_sized(home + "/Videos/clip.mp4", 3);
  h.env.set("USERPROFILE", home);
  h.env.set("TMP", t);
  EXPECT_EQ(delete_paths({t + "/users"}), (Counts{0, 0}));
  EXPECT_TRUE(fs::exists(home + "/Videos/clip.mp4"));
  EXPECT_EQ(delete_paths({home + "/Videos/clip.mp4"}), (Counts{1, 3}));
}

TEST(DeletePaths, RefusesWhatLiesInAProtectedFolderReachedThroughALink) {
  test::FixtureHome h;
  test::write_sized(h.home + "/OneDrive/Desktop/note.txt", 4);
  fs::create_directory_symlink(h.home + "/OneDrive/Desktop", h.home + "/Desktop");
  EXPECT_EQ(delete_paths({h.home + "/OneDrive/Desktop/note.txt", h.home + "/OneDrive"}), (Counts{0, 0}));
  EXPECT_TRUE(fs::exists(h.home + "/OneDrive/Desktop/note.txt"));
}

TEST(DeletePaths, WithoutHomeNothingIsDeleted) {
  test::FixtureHome h;
  test::write_sized(h.temp + "/a.tmp", 5);
  h.env.set("USERPROFILE", std::nullopt);
  h.env.set("HOME", "relative/home");
  EXPECT_EQ(delete_paths({h.temp + "/a.tmp"}), (Counts{0, 0}));
  EXPECT_TRUE(fs::exists(h.temp + "/a.tmp"));
}

TEST(DeletePaths, DeletesFilesAndTreesAndCountsEachOnce) {
  test::FixtureHome h;
  test::write_sized(h.home + "/Videos/clip.mp4", 100);
  test::write_sized(h.temp + "/build/a.o", 10);
  test::write_sized(h.temp + "/build/deep/b.o", 20);
  test::write_sized(h.temp + "/once.log", 7);
  EXPECT_EQ(delete_paths({}), (Counts{0, 0}));
  EXPECT_EQ(delete_paths({h.home + "/Videos/clip.mp4", h.temp + "/build", h.temp + "/build/a.o",
                          h.temp + "/once.log", h.temp + "/once.log"}),
            (Counts{3, 137}));
  EXPECT_FALSE(present(h.home + "/Videos/clip.mp4"));
  EXPECT_FALSE(present(h.temp + "/build"));
  EXPECT_TRUE(fs::exists(h.home + "/Videos"));
}

TEST(DeletePaths, LinksInsideATreeGoAsLinksAndTheirTargetsStay) {
  test::FixtureHome h;
  test::write_sized(h.dir / "outside/precious/a", 50);
  test::write_sized(h.temp + "/cache/real", 5);
  fs::create_directory_symlink(h.dir / "outside/precious", h.temp + "/cache/dir-link");
  fs::create_symlink(h.dir / "outside/precious/a", h.temp + "/cache/file-link");
  EXPECT_EQ(delete_paths({h.temp + "/cache"}), (Counts{1, 5}));
  EXPECT_FALSE(present(h.temp + "/cache"));
  EXPECT_TRUE(fs::exists(h.dir / "outside/precious/a"));
}

TEST(DeletePaths, ALinkSwappedInAfterTheChecksIsNeverFollowed) {
  test::FixtureHome h;
  std::string outside = h.dir / "outside";
  test::write_sized(outside + "/victim/a", 50);
  test::write_sized(outside + "/mirror/sub/a", 50);
  struct Case {
    const char* what;
    std::string target;   // what the page asked to delete
    std::string swapped;  // what the hook replaces with a link to `outside/...`
    std::string link_to;
    Counts want;
  } cases[] = {
      {"the item itself", h.temp + "/item", h.temp + "/item", outside + "/victim", {0, 0}},
      {"a parent on the way", h.temp + "/p/sub", h.temp + "/p", outside + "/mirror", {0, 0}},
      {"a folder inside the item", h.temp + "/tree", h.temp + "/tree/inner", outside + "/victim", {1, 20}},
  };
  for (const auto& c : cases) {
    test::write_sized(c.target + "/a", 10);
    test::write_sized(c.target + "/inner/b", 10);
    RemovalHooks hooks;
    hooks.before_remove = [&](const std::string&) {
      fs::rename(c.swapped, c.swapped + ".moved");
      fs::create_directory_symlink(c.link_to, c.swapped);
    };
    EXPECT_EQ(delete_paths_with({c.target}, hooks), c.want) << c.what;
    EXPECT_TRUE(fs::exists(outside + "/victim/a")) << c.what;
    EXPECT_TRUE(fs::exists(outside + "/mirror/sub/a")) << c.what;
  }
  EXPECT_FALSE(present(h.temp + "/tree"));
}

TEST(MoveToTrash, MovesIntoTheFixtureTrashAndRecordsNothing) {
  test::TrashHome t;
  REQUIRE_FIXTURE_TRASH(t);
  std::string temp = t.home + "/AppData/Local/Temp";
  test::write_sized(t.home + "/Documents/report.pdf", 30);
  test::write_sized(temp + "/old/a", 5);
  test::write_sized(temp + "/kept/b", 5);
  fs::create_directory_symlink(temp + "/old", t.home + "/link");
  write_exclusions(t.home, temp + "/kept");

  EXPECT_EQ(move_to_trash({}), 0u);
  EXPECT_EQ(move_to_trash({t.home + "/Documents/report.pdf", temp + "/old", t.home + "/link",
                           temp + "/kept/b", t.home + "/missing", t.home + "/Documents/report.pdf"}),
            2u);
  EXPECT_TRUE(fs::exists(t.trash_files + "/report.pdf"));
  EXPECT_TRUE(fs::exists(t.trash_files + "/old/a"));
  EXPECT_FALSE(present(t.home + "/Documents/report.pdf"));
  EXPECT_TRUE(present(t.home + "/link"));
  EXPECT_TRUE(fs::exists(temp + "/kept/b"));
  EXPECT_FALSE(present(t.home + "/.tolvaris/removals.json"));
}
