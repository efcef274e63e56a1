// The space map's folder listing: sizes, order, the cap, links, the deadline and cancelling.
#include <gtest/gtest.h>

#include <condition_variable>
#include <dirent.h>
#include <mutex>

#include "lib/scan_state.h"
#include "platform/paths.h"
#include "support/fixture.h"
#include "system/folder_sizes.h"

using namespace tolvaris;
namespace fs = std::filesystem;

namespace {

// Holds a sizer until opened; counts the calls that have finished.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int finished = 0;
  void release() {
    std::lock_guard lock(m);
    open = true;
    cv.notify_all();
  }
  void wait_open() {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return open; });
  }
  void done() {
    std::lock_guard lock(m);
    ++finished;
    cv.notify_all();
  }
  void wait_finished(int n) {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return finished >= n; });
  }
};

std::vector<std::string> listing_order(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") out.push_back(n);
  }
  ::closedir(d);
  return out;
}

class FolderSizesTest : public ::testing::Test {
 protected:
  void SetUp() override { begin_scan(); }
  void TearDown() override { begin_scan(); }
  test::TempDir dir;
};

}  // namespace

TEST_F(FolderSizesTest, SizesFilesAndSubFoldersLargestFirst) {
  test::write_sized(dir / "big/a.bin", 5000);
  test::write_sized(dir / "big/deep/b.bin", 3000);
  test::write_sized(dir / "file.txt", 700);
  test::write_sized(dir / "huge/x.bin", 100000);
  fs::create_directory(dir / "empty");
  const bool linked = test::make_link(dir / "huge", dir / "link-to-huge");

  begin_scan();
  auto r = folder_sizes(dir / "");
  ASSERT_TRUE(r.ok()) << r.error();
  const FolderView& v = r.value();
  EXPECT_EQ(v.current, dir / "");
  ASSERT_TRUE(v.parent);
  EXPECT_EQ(*v.parent, test::utf8_path(test::native_path(dir.path()).parent_path()));
  EXPECT_EQ(v.total, Bytes{108700});
  ASSERT_EQ(v.entries.size(), linked ? 5u : 4u);
  EXPECT_EQ(v.entries[0].name, "huge");
  EXPECT_EQ(v.entries[0].path, dir / "huge");
  EXPECT_EQ(v.entries[0].size, Bytes{100000});
  EXPECT_TRUE(v.entries[0].is_dir);
  EXPECT_EQ(v.entries[1].name, "big");
  EXPECT_EQ(v.entries[1].size, Bytes{8000});
  EXPECT_EQ(v.entries[2].name, "file.txt");
  EXPECT_FALSE(v.entries[2].is_dir);
  // The link and the empty folder are both 0; the link is never walked.
  for (size_t i = 3; i < v.entries.size(); ++i) {
    EXPECT_EQ(v.entries[i].size, Bytes{0});
    EXPECT_EQ(v.entries[i].is_dir, v.entries[i].name == "empty");
  }
  EXPECT_EQ(SCAN_DONE.load(), 3u);  // files under the sub-folders, one count each
}

TEST_F(FolderSizesTest, KeepsSixtyEntriesButCountsAllInTheTotal) {
  for (int i = 0; i < 70; ++i) test::write_sized(dir / ("f" + std::to_string(i)), 100 + i);
  auto r = folder_sizes(dir.path());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().entries.size(), FOLDER_ENTRY_LIMIT);
  EXPECT_EQ(r.value().total, Bytes{70u * 100 + 69 * 70 / 2});
  EXPECT_EQ(r.value().entries.front().size, Bytes{169});
  EXPECT_EQ(r.value().entries.back().size, Bytes{110});
  EXPECT_EQ(r.value().current, dir.path());
}

TEST_F(FolderSizesTest, EqualSizesStayInListingOrder) {
  for (const char* n : {"q", "b", "x", "m", "a"}) test::write_sized(dir / n, 10);
  test::write_sized(dir / "sub/f", 10);
  auto r = folder_sizes(dir.path());
  ASSERT_TRUE(r.ok());
  std::vector<std::string> got;
  for (const auto& e : r.value().entries) got.push_back(e.name);
  EXPECT_EQ(got, listing_order(dir.path()));
}

TEST_F(FolderSizesTest, AFilePathListsNothing) {
  test::write_sized(dir / "one.txt", 42);
  auto r = folder_sizes(dir / "one.txt");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.value().entries.empty());
  EXPECT_EQ(r.value().total, Bytes{0});
  EXPECT_EQ(r.value().parent, dir.path());
}

TEST_F(FolderSizesTest, EmptyPathMeansTheHomeFolder) {
  test::FixtureHome home;
  auto r = folder_sizes("");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().current, home.home);
  ASSERT_EQ(r.value().entries.size(), 1u);
  EXPECT_EQ(r.value().entries[0].name, "AppData");

  home.env.set("USERPROFILE", std::nullopt);
  home.env.set("HOME", std::nullopt);
  auto none = folder_sizes("");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "Home folder not found.");
}

TEST_F(FolderSizesTest, MissingFolderFails) {
  auto r = folder_sizes(dir / "nope");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Path not found: " + (dir / "nope"));
}

TEST_F(FolderSizesTest, NoSubFolderIsWalkedWhileACancelIsStillSet) {
  test::write_sized(dir / "sub/a", 500);
  test::write_sized(dir / "file", 9);
  cancel_scan();
  auto r = folder_sizes(dir.path());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().total, Bytes{9});
  EXPECT_EQ(SCAN_DONE.load(), 0u);
}

TEST_F(FolderSizesTest, AFolderLateForTheDeadlineCountsZero) {
  test::write_sized(dir / "fast/a", 1);
  test::write_sized(dir / "slow/a", 1);
  test::write_sized(dir / "file", 3);
  auto gate = std::make_shared<Gate>();
  FolderSizeHooks opt;
  // Long enough for the quick folders on a loaded machine; the gated one never makes it.
  opt.deadline = std::chrono::seconds(2);
  opt.workers = 2;
  opt.sizer = [gate](const std::string& p) {
    const bool slow = p.ends_with(test::sys_path("/slow"));
    if (slow) gate->wait_open();
    gate->done();
    return Bytes{slow ? 7000u : 20u};
  };
  auto r = folder_sizes_with(dir.path(), opt);
  gate->release();
  gate->wait_finished(2);  // the late worker's send goes nowhere
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().total, Bytes{23});
  ASSERT_EQ(r.value().entries.size(), 3u);
  EXPECT_EQ(r.value().entries[0].name, "fast");
  EXPECT_EQ(r.value().entries[2].name, "slow");
  EXPECT_EQ(r.value().entries[2].size, Bytes{0});
}

TEST_F(FolderSizesTest, OneWorkerSizesEveryQueuedFolder) {
  for (int i = 0; i < 12; ++i) test::write_sized(dir / ("d" + std::to_string(i) + "/f"), 10 + i);
  FolderSizeHooks opt;
  opt.workers = 1;
  auto r = folder_sizes_with(dir.path(), opt);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().total, Bytes{12u * 10 + 66});
}

TEST(ParentPath, RootsAndRelativePaths) {
  EXPECT_EQ(parent_path("/"), std::nullopt);
  EXPECT_EQ(parent_path("//"), std::nullopt);
  EXPECT_EQ(parent_path(""), std::nullopt);
  EXPECT_EQ(parent_path("/home"), "/");
  EXPECT_EQ(parent_path("/home/ana/"), "/home");
  EXPECT_EQ(parent_path("/home//ana"), "/home");
  EXPECT_EQ(parent_path("Documents"), "");
  EXPECT_EQ(parent_path("a/b"), "a");
}

TEST(SizingWorkers, HeldWithinTwoToEight) {
  unsigned n = sizing_worker_count();
  EXPECT_GE(n, 2u);
  EXPECT_LE(n, 8u);
}
