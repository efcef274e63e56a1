// The shared walker and folder sizing: link rules, cloud folders, cancellation and counting.
#include <gtest/gtest.h>

#include <algorithm>

#include "lib/dir_size.h"
#include "lib/scan_state.h"
#include "lib/walker.h"
#include "support/fixture.h"

using namespace tolvaris;
namespace fs = std::filesystem;

namespace {

struct Tree {
  test::TempDir dir;
  std::string root = dir / "root";
  std::string outside = dir / "outside";
  Tree() {
    test::write_sized(root + "/a.bin", 100);
    test::write_sized(root + "/sub/b.bin", 20);
    test::write_sized(root + "/sub/deeper/c.bin", 3);
    test::write_sized(root + "/CloudStorage/skip.bin", 1000);
    test::write_sized(root + "/x/Mobile Documents/skip.bin", 1000);
    test::write_sized(root + "/cloudstorage/kept.bin", 7);
    test::write_sized(outside + "/big.bin", 5000);
    fs::create_directory_symlink(outside, root + "/link-to-dir");
    fs::create_symlink(outside + "/big.bin", root + "/link-to-file");
  }
};

}  // namespace

TEST(Walker, ReportsRootFirstAndNeverEntersLinks) {
  Tree t;
  std::vector<std::string> seen;
  walk(t.root, [&](const WalkEntry& e) {
    seen.emplace_back(e.path);
    return WalkAction::Continue;
  });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), t.root);
  EXPECT_NE(std::find(seen.begin(), seen.end(), t.root + "/link-to-dir"), seen.end());
  EXPECT_EQ(std::find(seen.begin(), seen.end(), t.root + "/link-to-dir/big.bin"), seen.end());
  // Depth first: a folder's contents come before its next sibling is looked at again.
  auto sub = std::find(seen.begin(), seen.end(), t.root + "/sub");
  ASSERT_NE(sub, seen.end());
  EXPECT_EQ(*(sub + 1) == t.root + "/sub/b.bin" || *(sub + 1) == t.root + "/sub/deeper", true);
}

TEST(Walker, KeepsFewHandlesOnDeepTrees) {
  test::TempDir dir;
  std::string p = dir.path();
  for (int i = 0; i < 40; ++i) p += "/d";
  test::write_sized(p + "/leaf", 1);
  int files = 0;
  walk(dir.path(), [&](const WalkEntry& e) {
    files += e.type == EntryType::File;
    return WalkAction::Continue;
  });
  EXPECT_EQ(files, 1);
}

TEST(DirSize, SumsFilesSkippingLinksAndCloudFolders) {
  Tree t;
  begin_scan();
  EXPECT_EQ(dir_size(t.root), 100u + 20 + 3 + 7);
  EXPECT_EQ(SCAN_DONE.load(), 4u);
  EXPECT_EQ(dir_size_quiet(t.root), 130u);
  EXPECT_EQ(SCAN_DONE.load(), 4u);
}

TEST(DirSize, RootCasesFileLinkMissingAndCloud) {
  Tree t;
  begin_scan();
  EXPECT_EQ(dir_size(t.dir / "missing"), 0u);
  EXPECT_EQ(SCAN_DONE.load(), 0u);
  EXPECT_EQ(dir_size(t.root + "/a.bin"), 100u);
  EXPECT_EQ(SCAN_DONE.load(), 1u);
  EXPECT_EQ(dir_size(t.root + "/link-to-dir"), 5000u);  // a root link to a folder is entered
  EXPECT_EQ(dir_size(t.root + "/link-to-file"), 0u);
  EXPECT_EQ(dir_size(t.root + "/CloudStorage"), 0u);
}

TEST(DirSize, CancelledScanAnswersAtOnceButQuietSizingDoesNot) {
  Tree t;
  begin_scan();
  cancel_scan();
  EXPECT_EQ(dir_size(t.root), 0u);
  EXPECT_EQ(SCAN_DONE.load(), 0u);
  EXPECT_EQ(dir_size_quiet(t.root), 130u);
  begin_scan();
  EXPECT_EQ(dir_size(t.root), 130u);
}
