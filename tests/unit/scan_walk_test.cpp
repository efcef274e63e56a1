// The scans' filtered walk on the shared pool: the same entries in the same order as the
// sequential walk, over several roots that reach the same folders, and folders met twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/duplicates.h"
#include "files/scan_walk.h"
#include "lib/scan_state.h"
#include "support/fixture.h"
#include "support/reference_walk.h"

using namespace tolvaris;
using tolvaris::test::walk_scan_roots;
namespace fs = std::filesystem;

namespace {

// Two trees of a few hundred folders with files among their sub-folders, skipped folders,
// links below the roots, and links from outside into them (where a fixture may hold links).
struct TwoTrees {
  test::TempDir dir;
  std::string a = dir / "a";
  std::string b = dir / "b";
  TwoTrees() {
    for (const std::string& top : {a, b}) {
      for (int i = 0; i < 5; ++i) {
        std::string p = top + "/p" + std::to_string(i);
        test::write_text(p + "/first.txt", "same");
        for (int j = 0; j < 6; ++j) {
          std::string q = p + "/q" + std::to_string(j);
          test::write_text(q + "/x.txt", "same");
          test::write_text(q + "/r/s/y.txt", "same");
          if (j % 2) test::write_text(q + "/node_modules/skipped.txt", "same");
          if (j == 3) test::write_text(q + "/.hidden/skipped.txt", "same");
          test::write_text(q + "/z.txt", "same");
        }
        test::write_text(p + "/last.txt", "same");
      }
      test::make_link(top + "/p1", top + "/p9-link");
    }
    test::make_link(b + "/p2", dir / "into-b");
    test::make_link(a, dir / "into-a");
  }
};

std::vector<std::string> sequential(const std::vector<std::string>& roots) {
  std::vector<std::string> out;
  walk_scan_roots(roots, [&](const WalkEntry& e) {
    out.emplace_back(e.path);
    return true;
  });
  return out;
}

}  // namespace

TEST(ScanWalk, GivesTheSequentialEntriesInTheSequentialOrder) {
  TwoTrees t;
  const std::vector<std::vector<std::string>> cases = {
      {t.a, t.b},
      {t.dir / "into-b", t.a, t.b},        // a root link into a later root
      {t.a, t.dir / "into-a", t.b},        // a root link into an earlier root
      {t.b + "/p2/q1", t.b, t.b + "/p2"},  // a folder inside a root, then its root
      {t.a + "/p0/q0/x.txt", t.a, t.a + "/p0/q0/node_modules"},
      {t.dir / "missing", t.a + "/p1/q3/.hidden", t.b},
  };
  for (const auto& roots : cases) {
    SCOPED_TRACE(roots.front() + " and " + std::to_string(roots.size() - 1) + " more");
    const std::vector<std::string> want = sequential(roots);
    std::vector<std::string> got;
    ScanWalk walked = walk_scan_roots_parallel<std::vector<std::string>>(
        roots,
        [](const WalkEntry& e, std::vector<std::string>& seen, ScanRuns& runs) {
          seen.emplace_back(e.path);
          runs.keep(e);
          return true;
        },
        [&](std::vector<std::vector<std::string>>& seen,
            const std::vector<ScanOrder::Item>& order) {
          for (const auto& i : order) got.push_back(std::move(seen[i.share][i.item]));
        });
    EXPECT_TRUE(walked.finished);
    EXPECT_EQ(walked.dropped, 0u);
    ASSERT_GT(want.size(), 0u);
    EXPECT_EQ(got, want);
  }
}

TEST(ScanWalk, DuplicateCandidatesKeepTheSequentialOrder) {
  TwoTrees t;
  const std::vector<std::string> roots = {t.dir / "into-b", t.a, t.b, t.dir / "into-a"};
  std::vector<std::string> files;
  walk_scan_roots(roots, [&](const WalkEntry& e) {
    if (e.type == EntryType::File) files.emplace_back(e.path);
    return true;
  });
  ASSERT_GT(files.size(), 150u);
  begin_scan();
  auto groups = find_duplicate_groups(roots);
  ASSERT_EQ(groups.size(), 1u);
  std::vector<std::string> paths;
  for (const auto& f : groups[0].files) paths.push_back(f.path);
  EXPECT_EQ(paths, files);
  // Every folder and file passed is counted once, then every file read once.
  EXPECT_EQ(SCAN_DONE.load(), sequential(roots).size() + files.size());

  // A stop ends the walk and emits nothing of the root it stopped in.
  std::size_t emitted = 0;
  ScanWalk stopped = walk_scan_roots_parallel<int>(
      roots, [](const WalkEntry& e, int&, ScanRuns&) { return e.depth < 3; },
      [&](std::vector<int>&, const std::vector<ScanOrder::Item>& order) {
        emitted += order.size();
      });
  EXPECT_FALSE(stopped.finished);
  EXPECT_EQ(emitted, 0u);
}

namespace {

std::string key_of(std::initializer_list<std::uint32_t> path) {
  std::string k;
  for (std::uint32_t i : path) append_walk_key(k, i);
  return k;
}

FileInfo folder_id(std::uint64_t ino) {
  FileInfo f;
  f.type = EntryType::Dir;
  f.id = FileId{1, ino};
  return f;
}

}  // namespace

// A folder mounted a second time inside the same root (no test can mount, so the walk's
// records are made by hand): only its first arrival in depth-first order is kept, and a
// folder reached only through the second arrival counts as never reached.
TEST(ScanWalk, AFolderMetTwiceInOneRootIsKeptWhereADepthFirstWalkMeetsItFirst) {
  ScanFolderIds ids;
  // root: a (X), b (Y), c (X again) holding d (Z), e (Z), and a/loop that is the root again.
  EXPECT_TRUE(ids.enter(folder_id(1), ""));
  EXPECT_TRUE(ids.enter(folder_id(20), key_of({2})));      // c, met before a by another thread
  EXPECT_TRUE(ids.enter(folder_id(30), key_of({2, 0})));   // c/d
  EXPECT_TRUE(ids.enter(folder_id(20), key_of({0})));      // a
  EXPECT_TRUE(ids.enter(folder_id(21), key_of({1})));      // b
  EXPECT_TRUE(ids.enter(folder_id(30), key_of({4})));      // e
  EXPECT_FALSE(ids.enter(folder_id(1), key_of({0, 5})));   // a/loop: the root below itself
  EXPECT_FALSE(ids.enter(folder_id(20), key_of({0, 1})));  // a below itself
  const std::vector<std::string> cut = ids.settle();
  EXPECT_EQ(cut, std::vector<std::string>{key_of({2})});
  // Walked now: a later root does not enter them; e was walked, though it lies where c/d did.
  EXPECT_FALSE(ids.enter(folder_id(30), ""));
  EXPECT_FALSE(ids.enter(folder_id(21), key_of({7})));
  EXPECT_TRUE(ids.enter(folder_id(40), key_of({7})));

  // The listings, spread over three threads: name:index, a leading "/" for folders.
  auto entry = [](std::string_view folder_key, std::uint32_t index, EntryType type) {
    WalkEntry e{};
    e.folder_key = folder_key;
    e.index = index;
    e.depth = 1 + static_cast<int>(folder_key.size() / 2);
    e.type = type;
    return e;
  };
  std::vector<ScanRuns> shares(3);
  std::vector<std::vector<std::string>> names(3);
  auto list = [&](std::size_t share, const std::string& key,
                  std::vector<std::pair<std::string, EntryType>> entries) {
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
      WalkEntry e = entry(key, i, entries[i].second);
      shares[share].note(e);
      if (e.type == EntryType::File) {
        shares[share].keep(e);
        names[share].push_back(entries[i].first);
      }
    }
  };
  const auto F = EntryType::File, D = EntryType::Dir;
  list(1, key_of({2}), {{"d", D}, {"c1", F}});
  list(0, "", {{"a", D}, {"b", D}, {"c", D}, {"top1", F}, {"e", D}, {"top2", F}});
  list(2, key_of({2, 0}), {{"x", F}});
  list(1, key_of({0}), {{"a1", F}, {"a2", F}});
  list(2, key_of({4}), {{"e1", F}});
  std::vector<const ScanRuns*> refs = {&shares[0], &shares[1], &shares[2]};
  ScanOrder order = scan_order(refs, cut);
  std::vector<std::string> got;
  for (const auto& i : order.items) got.push_back(names[i.share][i.item]);
  EXPECT_EQ(got, (std::vector<std::string>{"a1", "a2", "top1", "e1", "top2"}));
  // c itself, its two entries and the one of c/d.
  EXPECT_EQ(order.dropped, 4u);
}
