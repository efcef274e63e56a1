// Removal and the sizing of what would be removed never cross a mount point: a bind mount of
// a kept folder inside a removable one, a file bind mount, and mounts placed after the checks.
// Each test runs in a private mount namespace of its own (see support/mount_ns.h).
#include <gtest/gtest.h>

#include <sys/mount.h>

#include "cleanup/removal.h"
#include "lib/dir_size.h"
#include "lib/scan_state.h"
#include "lib/walker.h"
#include "support/fixture.h"
#include "support/mount_ns.h"
#include "support/removal_size.h"
#include "support/trash_fixture.h"

using namespace tolvaris;
namespace fs = std::filesystem;

namespace {

using Counts = DeleteCounts;

struct Layout {
  explicit Layout(const std::string& home) : home(home), temp(home + "/AppData/Local/Temp") {
    test::write_sized(home + "/Documents/cv.txt", 11);
    test::write_sized(home + "/Documents/sub/notes.txt", 13);
    test::write_sized(home + "/Videos/clip.mp4", 17);
    fs::create_directories(home + "/Videos/docs");
    test::write_sized(temp + "/src/a.tmp", 19);
    fs::create_directories(temp + "/view");
    test::write_sized(temp + "/holder/own.tmp", 23);
    fs::create_directories(temp + "/holder/inner");
    test::write_sized(temp + "/odd holder/own.tmp", 29);
    fs::create_directories(temp + "/odd holder/in ner\tx\\y");
    test::write_sized(temp + "/file-mount", 1);
  }
  std::string home, temp;
};

// Documents (protected) bound at Videos/docs; an unprotected temporary folder bound at
// temp/view; Documents again inside a temporary folder; a file of Documents bound over a
// temporary file.
struct MountedHome : Layout {
  explicit MountedHome(const std::string& home) : Layout(home) {}
  bool intact() const {
    return fs::exists(home + "/Documents/cv.txt") &&
           fs::exists(home + "/Documents/sub/notes.txt") && fs::exists(temp + "/src/a.tmp");
  }
  test::BindMount docs{home + "/Documents", home + "/Videos/docs"};
  test::BindMount view{temp + "/src", temp + "/view"};
  test::BindMount inner{home + "/Documents", temp + "/holder/inner"};
  test::BindMount file{home + "/Documents/cv.txt", temp + "/file-mount"};
  // The system lists this mount point with its blank, tab and backslash escaped.
  test::BindMount odd{home + "/Documents", temp + "/odd holder/in ner\tx\\y"};
};

}  // namespace

TEST(RemovalMounts, AMountedTreeIsLeftAloneAndNotCounted) {
  RUN_IN_PRIVATE_MOUNTS();
  test::TrashHome t;
  REQUIRE_FIXTURE_TRASH(t);
  MountedHome m(t.home);
  BIND_OR_SKIP(m.docs);
  ASSERT_TRUE(m.view.ok() && m.inner.ok() && m.file.ok() && m.odd.ok());
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"a bind mount of a protected folder", t.home + "/Videos/docs"},
      {"a file reached through it", t.home + "/Videos/docs/cv.txt"},
      {"a folder reached through it", t.home + "/Videos/docs/sub"},
      {"a folder holding it", t.home + "/Videos"},
      {"a bind mount of a temporary folder", m.temp + "/view"},
      {"a file reached through that", m.temp + "/view/a.tmp"},
      {"a temporary folder holding a mount", m.temp + "/holder"},
      {"a file bind mount", m.temp + "/file-mount"},
      {"a folder holding a mount with an odd name", m.temp + "/odd holder"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(delete_paths({c.path}), (Counts{0, Bytes{0}})) << c.what;
    EXPECT_EQ(move_to_trash({c.path}), 0u) << c.what;
    EXPECT_TRUE(m.intact()) << c.what;
    EXPECT_TRUE(test::present(c.path)) << c.what;
  }
  EXPECT_TRUE(fs::exists(t.home + "/Videos/clip.mp4"));
  EXPECT_TRUE(fs::exists(m.temp + "/holder/own.tmp"));
  EXPECT_TRUE(fs::exists(m.temp + "/odd holder/own.tmp"));
  // What lies beside the mounts still goes, and a mount's own source is an ordinary folder.
  EXPECT_EQ(delete_paths({t.home + "/Videos/clip.mp4", m.temp + "/src"}), (Counts{2, Bytes{36}}));
  EXPECT_EQ(move_to_trash({m.temp + "/holder/own.tmp"}), 1u);
}

TEST(RemovalMounts, SizingStaysOnTheMountOfWhatItSizes) {
  RUN_IN_PRIVATE_MOUNTS();
  test::FixtureHome h;
  MountedHome m(h.home);
  BIND_OR_SKIP(m.docs);
  begin_scan();
  EXPECT_EQ(dir_size(h.home + "/Videos"), Bytes{17});
  EXPECT_EQ(dir_size_quiet(m.temp + "/holder"), Bytes{23});
  EXPECT_EQ(test::removal_size(h.home + "/Videos"), Bytes{17});
  // A mount given as the root is sized as the folder it shows.
  EXPECT_EQ(dir_size(h.home + "/Videos/docs"), Bytes{24});
  // The walker reports the mount point but, asked to, does not enter it.
  WalkOptions stay;
  stay.same_mount = true;
  std::vector<std::string> seen;
  walk(
      h.home + "/Videos",
      [&](const WalkEntry& e) {
        seen.emplace_back(e.name);
        return WalkAction::Continue;
      },
      stay);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"Videos", "clip.mp4", "docs"}));
}

TEST(RemovalMounts, AMountPlacedAfterTheChecksStopsTheRemoval) {
  RUN_IN_PRIVATE_MOUNTS();
  test::TrashHome t;
  REQUIRE_FIXTURE_TRASH(t);
  const std::string temp = t.home + "/AppData/Local/Temp";
  test::write_sized(t.home + "/Documents/cv.txt", 11);
  struct Case {
    const char* what;
    std::string item;      // what the command is asked to remove
    std::string mount_at;  // where the hook mounts Documents, after the checks
    bool trash;
  } cases[] = {
      {"delete: on the item", temp + "/item", temp + "/item", false},
      {"delete: on a folder inside", temp + "/tree", temp + "/tree/inner", false},
      {"trash: on the item", temp + "/item", temp + "/item", true},
      {"trash: on a folder inside", temp + "/tree", temp + "/tree/inner", true},
  };
  for (const auto& c : cases) {
    test::write_sized(c.item + "/a", 10);
    fs::create_directories(c.mount_at);
    std::unique_ptr<test::BindMount> mount;
    RemovalHooks hooks;
    auto place = [&](const std::string&) {
      mount = std::make_unique<test::BindMount>(t.home + "/Documents", c.mount_at);
    };
    if (c.trash) {
      hooks.before_move = place;
      EXPECT_EQ(move_to_trash_with({c.item}, hooks), 0u) << c.what;
    } else {
      hooks.before_remove = place;
      EXPECT_EQ(delete_paths_with({c.item}, hooks), (Counts{0, Bytes{0}})) << c.what;
    }
    ASSERT_TRUE(mount && mount->ok()) << c.what;
    EXPECT_TRUE(fs::exists(t.home + "/Documents/cv.txt")) << c.what;
    mount.reset();
    fs::remove_all(c.item);
  }
}
