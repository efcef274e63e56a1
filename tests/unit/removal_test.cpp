// Deleting under the refusal rules, removal that a swapped-in link cannot redirect, and moving
// to a fixture trash.
#include <gtest/gtest.h>

#include <functional>
#ifndef _WIN32
#include <climits>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "cleanup/removal.h"
#include "support/fixture.h"
#include "support/trash_fixture.h"

using namespace tolvaris;
namespace fs = std::filesystem;

namespace {

using Counts = DeleteCounts;

void write_exclusions(const std::string& home, const std::string& text) {
  test::write_text(home + "/.tolvaris/exclusions.txt", text);
}

// Each line stands whole in the home's error log.
void expect_logged(const std::string& home, const std::vector<std::string>& lines) {
  const std::string log = test::read_text(home + "/.tolvaris/logs/errors.log");
  for (const std::string& line : lines) {
    EXPECT_NE(log.find(line + "\n"), std::string::npos) << line << "\n" << log;
  }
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
#ifndef _WIN32
      {"link to a folder", "home/Videos/link"},
      {"link to a file", "home/AppData/Local/Temp/file-link"},
#endif
      {"missing", "home/Videos/missing"},
  };
  test::FixtureHome h;
  for (const char* f :
       {"outside/file.txt", "home/Desktop/d", "home/Documents/cv.txt", "home/Downloads/a.zip",
        "home/Pictures/p", "home/Movies/m.mkv", "home/Music/x/song.mp3",
        "home/Library/Mobile Documents/f", "home/Library/CloudStorage/f",
        "home/AppData/Local/Temp/kept/x", "home/Videos/keep/v", "outside/big/b"}) {
    test::write_sized(h.dir / f, 10);
  }
#ifndef _WIN32
  fs::create_directory_symlink(h.dir / "outside/big", h.home + "/Videos/link");
  fs::create_symlink(h.dir / "outside/file.txt", h.temp + "/file-link");
#endif
  write_exclusions(h.home, h.temp + "/kept\n" + h.home + "/Videos/keep");

  for (const auto& c : cases) {
    std::string p = h.dir / c.path;
    bool existed = test::present(p);
    EXPECT_EQ(delete_paths({p}), (Counts{0, Bytes{0}})) << c.what;
    EXPECT_EQ(test::present(p), existed) << c.what;
  }
  EXPECT_TRUE(fs::exists(h.dir / "outside/big/b"));
  EXPECT_TRUE(fs::exists(h.dir / "outside/file.txt"));
}

TEST(DeletePaths, RefusesAPathThatHoldsTheHomeFolder) {
  test::FixtureHome h;
  // Temp is the fixture folder's "t"; the home lies inside it.
  std::string t = h.dir / "t";
  std::string home = h.dir / "t/users/ana";
  test::write_sized(home + "/Videos/clip.mp4", 3);
  h.env.set("USERPROFILE", home);
  h.env.set("TMP", t);
  EXPECT_EQ(delete_paths({h.dir / "t/users"}), (Counts{0, Bytes{0}}));
  EXPECT_TRUE(fs::exists(home + "/Videos/clip.mp4"));
  EXPECT_EQ(delete_paths({home + "/Videos/clip.mp4"}), (Counts{1, Bytes{3}}));
}

// Links: the fixtures make none under wine, whose links delete their targets.
#ifndef _WIN32
TEST(DeletePaths, RefusesWhatLiesInAProtectedFolderReachedThroughALink) {
  test::FixtureHome h;
  test::write_sized(h.home + "/OneDrive/Desktop/note.txt", 4);
  fs::create_directory_symlink(h.home + "/OneDrive/Desktop", h.home + "/Desktop");
  EXPECT_EQ(delete_paths({h.home + "/OneDrive/Desktop/note.txt", h.home + "/OneDrive"}),
            (Counts{0, Bytes{0}}));
  EXPECT_TRUE(fs::exists(h.home + "/OneDrive/Desktop/note.txt"));
}
#endif

TEST(DeletePaths, WithoutHomeNothingIsDeleted) {
  test::FixtureHome h;
  test::write_sized(h.temp + "/a.tmp", 5);
  h.env.set("USERPROFILE", std::nullopt);
  h.env.set("HOME", "relative/home");
  EXPECT_EQ(delete_paths({h.temp + "/a.tmp"}), (Counts{0, Bytes{0}}));
  EXPECT_TRUE(fs::exists(h.temp + "/a.tmp"));
}

TEST(DeletePaths, ARefusalIsLoggedWithItsReason) {
  test::FixtureHome h;
  test::TempDir outside;
  const std::string distant = outside / "far.txt";
  test::write_sized(distant, 4);
  test::write_sized(h.home + "/Desktop/keep.txt", 4);
  EXPECT_EQ(delete_paths({distant, h.home + "/Desktop", "relative.txt"}), (Counts{0, Bytes{0}}));
  expect_logged(h.home,
                {"[delete refused] outside the home and temporary folders: " + distant,
                 "[delete refused] a protected folder or inside one: " + h.home + "/Desktop",
                 "[delete refused] not an absolute path: relative.txt"});
  EXPECT_TRUE(fs::exists(distant));
}

TEST(DeletePaths, DeletesFilesAndTreesAndCountsEachOnce) {
  test::FixtureHome h;
  test::write_sized(h.home + "/Videos/clip.mp4", 100);
  test::write_sized(h.temp + "/build/a.o", 10);
  test::write_sized(h.temp + "/build/deep/b.o", 20);
  test::write_sized(h.temp + "/once.log", 7);
  EXPECT_EQ(delete_paths({}), (Counts{0, Bytes{0}}));
  EXPECT_EQ(delete_paths({h.home + "/Videos/clip.mp4", h.temp + "/build", h.temp + "/build/a.o",
                          h.temp + "/once.log", h.temp + "/once.log"}),
            (Counts{3, Bytes{137}}));
  EXPECT_FALSE(test::present(h.home + "/Videos/clip.mp4"));
  EXPECT_FALSE(test::present(h.temp + "/build"));
  EXPECT_TRUE(fs::exists(h.home + "/Videos"));
}

#ifndef _WIN32
TEST(DeletePaths, LinksInsideATreeGoAsLinksAndTheirTargetsStay) {
  test::FixtureHome h;
  test::write_sized(h.dir / "outside/precious/a", 50);
  test::write_sized(h.temp + "/cache/real", 5);
  fs::create_directory_symlink(h.dir / "outside/precious", h.temp + "/cache/dir-link");
  fs::create_symlink(h.dir / "outside/precious/a", h.temp + "/cache/file-link");
  EXPECT_EQ(delete_paths({h.temp + "/cache"}), (Counts{1, Bytes{5}}));
  EXPECT_FALSE(test::present(h.temp + "/cache"));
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
      {"the item itself", h.temp + "/item", h.temp + "/item", outside + "/victim", {0, Bytes{0}}},
      {"a parent on the way", h.temp + "/p/sub", h.temp + "/p", outside + "/mirror", {0, Bytes{0}}},
      {"a folder inside the item",
       h.temp + "/tree",
       h.temp + "/tree/inner",
       outside + "/victim",
       {1, Bytes{20}}},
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
  EXPECT_FALSE(test::present(h.temp + "/tree"));
}
#endif

TEST(DeletePaths, APathIsJudgedAsTheEntryItNamesAndMustBeAbsolute) {
  test::FixtureHome h;
  test::write_sized(h.temp + "/target/a", 10);
  test::write_sized(h.temp + "/file", 4);
  std::vector<std::string> links;  // each stays
  std::vector<std::string> refused;
#ifndef _WIN32
  fs::create_directory_symlink(h.temp + "/target", h.temp + "/dir-link");
  fs::create_symlink(h.temp + "/file", h.temp + "/file-link");
  links = {h.temp + "/dir-link"};
  refused = {h.temp + "/dir-link/", h.temp + "/dir-link//", h.temp + "/dir-link/.",
             h.temp + "/dir-link/./", h.temp + "/file-link/"};
#endif
  std::string relative = fs::relative(h.temp + "/target", fs::current_path()).string();
  ASSERT_TRUE(fs::exists(relative));
  for (const std::string& p : {relative, relative + "/a", std::string("./") + relative}) {
    refused.push_back(p);
  }
  for (const std::string& p : refused) {
    SCOPED_TRACE(p);
    EXPECT_EQ(delete_paths({p}), (Counts{0, Bytes{0}}));
    EXPECT_TRUE(fs::exists(h.temp + "/target/a"));
    EXPECT_TRUE(fs::exists(h.temp + "/file"));
    for (const auto& l : links) EXPECT_TRUE(test::present(l));
  }
  // A real folder or file named with trailing separators is still that entry.
  EXPECT_EQ(delete_paths({h.temp + "/target/", h.temp + "/file/."}), (Counts{2, Bytes{14}}));
  EXPECT_FALSE(test::present(h.temp + "/target"));
  EXPECT_FALSE(test::present(h.temp + "/file"));
  for (const auto& l : links) EXPECT_TRUE(test::present(l));
}

// Descriptors and their limit, and a link at the bottom: POSIX's.
#ifndef _WIN32
TEST(DeletePaths, RemovesAndCountsATreeDeeperThanThePathAndHandleLimits) {
  test::FixtureHome h;
  const std::string top = h.temp + "/deep";
  fs::create_directories(top);
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::uint64_t want = 0;
  auto put_file = [&](int dir, const char* name, std::uint64_t size) {
    int f = ::openat(dir, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(f, 0);
    ASSERT_EQ(::ftruncate(f, static_cast<off_t>(size)), 0);
    ::close(f);
    want += size;
  };
  // Two bytes a level: the bottom lies far beyond PATH_MAX and deeper than the handle limit
  // set below.
  const int levels = 2100;
  for (int i = 0; i < levels; ++i) {
    if (i % 400 == 0) put_file(fd, "f", 1000 + static_cast<std::uint64_t>(i));
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
    int sub = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(sub, 0);
    ::close(fd);
    fd = sub;
  }
  put_file(fd, "bottom", 7);
  test::write_sized(h.dir / "outside/kept", 9);
  ASSERT_EQ(::symlinkat((h.dir / "outside").c_str(), fd, "out-link"), 0);  // goes as a link
  ::close(fd);
  ASSERT_GT(static_cast<std::size_t>(levels) * 2, static_cast<std::size_t>(PATH_MAX));

  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  struct rlimit low = old;
  low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 256);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  auto got = delete_paths({top});
  ::setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(got, (Counts{1, Bytes{want}}));
  EXPECT_FALSE(test::present(top));
  EXPECT_TRUE(fs::exists(h.dir / "outside/kept"));
}

// Links, the freedesktop trash's folder, and names that are not UTF-8 (Windows names are
// UTF-16: win32/names_and_inside_test.cpp has theirs).
TEST(MoveToTrash, APathIsJudgedAsTheEntryItNamesAndMustBeAbsolute) {
  test::TrashHome t;
  REQUIRE_FIXTURE_TRASH(t);
  std::string temp = t.home + "/AppData/Local/Temp";
  test::write_sized(temp + "/target/a", 10);
  fs::create_directory_symlink(temp + "/target", temp + "/dir-link");
  std::string relative = fs::relative(temp + "/target", fs::current_path()).string();
  EXPECT_EQ(move_to_trash({temp + "/dir-link/", temp + "/dir-link/.", relative, relative + "/a"}),
            0u);
  EXPECT_TRUE(fs::exists(temp + "/target/a"));
  EXPECT_TRUE(test::present(temp + "/dir-link"));
  EXPECT_EQ(move_to_trash({temp + "/target//"}), 1u);
  EXPECT_TRUE(fs::exists(t.trash_files + "/target/a"));

  // ".." after a link climbs from the link's target: that is the entry the path names, not
  // the sibling that reading the text would suggest.
  test::write_sized(t.home + "/elsewhere/inner/x", 3);
  test::write_sized(temp + "/x", 4);
  fs::create_directory_symlink(t.home + "/elsewhere/inner", temp + "/up-link");
  EXPECT_EQ(move_to_trash({temp + "/up-link/../x"}), 0u) << "elsewhere/x does not exist";
  EXPECT_TRUE(fs::exists(temp + "/x"));
  test::write_sized(t.home + "/elsewhere/x", 5);
  EXPECT_EQ(move_to_trash({temp + "/up-link/../x"}), 1u);
  EXPECT_TRUE(fs::exists(temp + "/x"));
  EXPECT_FALSE(test::present(t.home + "/elsewhere/x"));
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
                           temp + "/kept/b", t.home + "/missing",
                           t.home + "/Documents/report.pdf"}),
            2u);
  EXPECT_TRUE(fs::exists(t.trash_files + "/report.pdf"));
  EXPECT_TRUE(fs::exists(t.trash_files + "/old/a"));
  EXPECT_FALSE(test::present(t.home + "/Documents/report.pdf"));
  EXPECT_TRUE(test::present(t.home + "/link"));
  EXPECT_TRUE(fs::exists(temp + "/kept/b"));
  EXPECT_FALSE(test::present(t.home + "/.tolvaris/removals.json"));
  // Each refusal is logged with its reason, as a deletion's is.
  expect_logged(t.home, {"[trash refused] a link: " + t.home + "/link",
                         "[trash refused] excluded: " + temp + "/kept/b",
                         "[trash refused] not found: " + t.home + "/missing"});
}

TEST(Removal, ANameShownLossilyIsNeverTakenForAnotherEntry) {
  test::TrashHome t;
  REQUIRE_FIXTURE_TRASH(t);
  const std::string temp = t.home + "/AppData/Local/Temp";
  const std::string odd = "photo\xFF.jpg", odd2 = "photo\xFE.jpg", shown = "photo\uFFFD.jpg";
  struct Case {
    const char* what;
    std::vector<std::string> names;  // created in the folder
    std::string sent;                // the path's text as the page sends it back
    bool taken;
  } cases[] = {
      {"an odd name beside a real file spelt like its lossy form", {odd, shown}, shown, false},
      {"two odd names shown alike", {odd, odd2}, shown, false},
      {"an odd name alone: the text names nothing", {odd}, shown, false},
      {"a real name holding U+FFFD, nothing odd beside it", {shown}, shown, true},
      {"an odd folder on the way", {"dir\xFF/x", "dir\uFFFD/x"}, "dir\uFFFD/x", false},
  };
  for (bool trash : {false, true}) {
    for (const auto& c : cases) {
      const std::string folder = temp + "/odd";
      for (const auto& n : c.names) test::write_sized(folder + "/" + n, 3);
      const std::string sent = folder + "/" + c.sent;
      std::uint64_t got = trash ? move_to_trash({sent}) : delete_paths({sent}).deleted;
      EXPECT_EQ(got, c.taken ? 1u : 0u) << c.what << (trash ? " (trash)" : " (delete)");
      for (const auto& n : c.names) {
        bool went = !test::present(folder + "/" + n);
        EXPECT_EQ(went, c.taken && folder + "/" + n == sent) << c.what << ": " << n;
      }
      fs::remove_all(folder);
    }
  }
}
#endif

TEST(MoveToTrash, KeepsTheHomeProtectedAndExcludedFoldersWhole) {
  test::TrashHome t;
  REQUIRE_FIXTURE_TRASH(t);
  const std::string h = t.home;
  for (const char* f :
       {"Desktop/note.txt", "Documents/cv.txt", "Downloads/a.zip", "Pictures/p.jpg", "Movies/m.mkv",
        "Music/s.mp3", "Library/CloudStorage/c", "Library/Mobile Documents/m", "Library/Other/o",
        "Projects/keep/k", "Projects/src/s"}) {
    test::write_sized(h + "/" + f, 4);
  }
  write_exclusions(h, h + "/Projects/keep/");
  struct Case {
    const char* what;
    std::string path;
  } refused[] = {
      {"the home folder", h},
      {"the home folder spelt from below", h + "/Desktop/.."},
      {"Desktop", h + "/Desktop"},
      {"Documents", h + "/Documents/"},
      {"Downloads", h + "/Downloads"},
      {"Pictures", h + "/Pictures"},
      {"Movies", h + "/Movies"},
      {"Music", h + "/Music/."},
      {"Library/CloudStorage", h + "/Library/CloudStorage"},
      {"Library, which holds two of them", h + "/Library"},
      {"an excluded folder", h + "/Projects/keep"},
      {"a folder holding an excluded one", h + "/Projects"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(move_to_trash({c.path}), 0u) << c.what;
    EXPECT_TRUE(fs::exists(c.path)) << c.what;
  }
  // What lies inside them still goes.
  REQUIRE_RECYCLE_BIN();
  EXPECT_EQ(move_to_trash({h + "/Desktop/note.txt", h + "/Library/Other", h + "/Projects/src"}),
            3u);
  EXPECT_FALSE(test::present(h + "/Desktop/note.txt"));
  EXPECT_TRUE(fs::exists(h + "/Desktop"));
  EXPECT_TRUE(fs::exists(h + "/Projects/keep/k"));
}

TEST(MoveToTrash, LooksAgainRightBeforeMoving) {
  test::TrashHome t;
  REQUIRE_FIXTURE_TRASH(t);
  const std::string temp = t.home + "/AppData/Local/Temp";
  test::write_sized(t.home + "/elsewhere/precious", 8);
  struct Case {
    const char* what;
    std::function<void(const std::string&)> swap;  // run after the checks, before the move
  } cases[] = {
      {"another file put in its place",
       [](const std::string& p) {
         fs::rename(p, p + ".seen");
         test::write_sized(p, 5);
       }},
#ifndef _WIN32
      {"a link put in its place",
       [&](const std::string& p) {
         fs::rename(p, p + ".seen");
         fs::create_directory_symlink(t.home + "/elsewhere", p);
       }},
#endif
      {"a folder put in its place",
       [](const std::string& p) {
         fs::rename(p, p + ".seen");
         fs::create_directory(p);
       }},
  };
  for (const auto& c : cases) {
    const std::string item = temp + "/item";
    test::write_sized(item, 3);
    RemovalHooks hooks;
    hooks.before_move = c.swap;
    EXPECT_EQ(move_to_trash_with({item}, hooks), 0u) << c.what;
    EXPECT_TRUE(test::present(item)) << c.what << ": what was put there stays";
    EXPECT_TRUE(fs::exists(item + ".seen")) << c.what;
    EXPECT_TRUE(fs::exists(t.home + "/elsewhere/precious")) << c.what;
    fs::remove_all(item);
    fs::remove(item + ".seen");
  }
  // Untouched, the same call moves it.
  REQUIRE_RECYCLE_BIN();
  test::write_sized(temp + "/item", 3);
  RemovalHooks quiet;
  quiet.before_move = [](const std::string&) {};
  EXPECT_EQ(move_to_trash_with({temp + "/item"}, quiet), 1u);
}
