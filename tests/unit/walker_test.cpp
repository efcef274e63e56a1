// The shared walker and folder sizing: link rules, cloud folders, cancellation and counting.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <stdexcept>
#include <thread>

#include "lib/dir_size.h"
#include "lib/scan_state.h"
#include "lib/walker.h"
#include "platform/paths.h"
#include "support/fixture.h"
#include "support/system.h"

using namespace tolvaris;
namespace fs = std::filesystem;

namespace {

// Where the system cannot make links, the tree goes without them: it sizes the same either way.
struct Tree {
  test::TempDir dir;
  std::string root = dir / "root";
  std::string outside = dir / "outside";
  bool links = !test::no_symlinks();
  // `rel` below the root, as the walk spells it.
  std::string at(const std::string& rel) const { return root + test::sys_path("/" + rel); }
  Tree() {
    test::write_sized(root + "/a.bin", 100);
    test::write_sized(root + "/sub/b.bin", 20);
    test::write_sized(root + "/sub/deeper/c.bin", 3);
    test::write_sized(root + "/CloudStorage/skip.bin", 1000);
    test::write_sized(root + "/x/Mobile Documents/skip.bin", 1000);
    test::write_sized(root + (test::CASE_TWINS ? "" : "/x") + "/cloudstorage/kept.bin", 7);
    test::write_sized(outside + "/big.bin", 5000);
    if (!links) return;
    test::make_symlink(outside, join_path(root, "link-to-dir"));
    test::make_symlink(join_path(outside, "big.bin"), join_path(root, "link-to-file"));
  }
};

}  // namespace

TEST(Walker, ReportsRootFirstAndNeverEntersLinks) {
  if (auto why = test::no_symlinks()) GTEST_SKIP() << *why;
  Tree t;
  std::vector<std::string> seen;
  walk(t.root, [&](const WalkEntry& e) {
    seen.emplace_back(e.path);
    return WalkAction::Continue;
  });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), t.root);
  EXPECT_NE(std::find(seen.begin(), seen.end(), t.at("link-to-dir")), seen.end());
  EXPECT_EQ(std::find(seen.begin(), seen.end(), t.at("link-to-dir/big.bin")), seen.end());
  // Depth first: a folder's contents come before its next sibling is looked at again.
  auto sub = std::find(seen.begin(), seen.end(), t.at("sub"));
  ASSERT_NE(sub, seen.end());
  EXPECT_EQ(*(sub + 1) == t.at("sub/b.bin") || *(sub + 1) == t.at("sub/deeper"), true);
}

TEST(ListFolder, ListsDirectEntriesOfAFolderOrAFolderLinkOnly) {
  if (auto why = test::no_symlinks()) GTEST_SKIP() << *why;
  Tree t;
  test::make_symlink(t.root, t.dir / "link-to-root");
  test::make_symlink(t.dir / "nowhere", t.dir / "dangling");
  std::vector<std::string> direct = {
      "CloudStorage", "a.bin", "cloudstorage", "link-to-dir", "link-to-file", "sub", "x"};
  if (!test::CASE_TWINS) std::erase(direct, "cloudstorage");
  struct Case {
    std::string folder;
    std::vector<std::string> names;  // sorted
  };
  const Case cases[] = {
      {t.root, direct},        {t.dir / "link-to-root", direct}, {t.at("sub"), {"b.bin", "deeper"}},
      {t.at("a.bin"), {}},     {t.at("link-to-file"), {}},       {t.dir / "dangling", {}},
      {t.dir / "missing", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    std::vector<std::string> names;
    list_folder(c.folder, [&](const WalkEntry& e) {
      EXPECT_EQ(e.depth, 1);
      EXPECT_EQ(e.path, join_path(c.folder, e.name));
      names.emplace_back(e.name);
    });
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names);
  }
  // Entries are reported as themselves: a link below the folder stays a link.
  list_folder(t.root, [&](const WalkEntry& e) {
    if (e.name.starts_with("link-")) {
      EXPECT_EQ(e.type, EntryType::Link) << e.name;
    }
  });
}

TEST(FollowedChecks, FollowLinksToTheirTarget) {
  if (auto why = test::no_symlinks()) GTEST_SKIP() << *why;
  Tree t;
  test::make_symlink(t.dir / "nowhere", t.dir / "dangling");
  struct Case {
    std::string path;
    bool exists;
    bool is_dir;
  };
  const Case cases[] = {
      {t.root, true, true},
      {t.at("link-to-dir"), true, true},
      {t.at("a.bin"), true, false},
      {t.at("link-to-file"), true, false},
      {t.dir / "dangling", false, false},
      {t.dir / "missing", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(exists_followed(c.path), c.exists);
    EXPECT_EQ(is_dir_followed(c.path), c.is_dir);
  }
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
  EXPECT_EQ(dir_size(t.root), Bytes{100 + 20 + 3 + 7});
  EXPECT_EQ(SCAN_DONE.load(), 4u);
  EXPECT_EQ(dir_size_quiet(t.root), Bytes{130});
  EXPECT_EQ(SCAN_DONE.load(), 4u);
}

TEST(DirSize, RootCasesFileLinkMissingAndCloud) {
  Tree t;
  begin_scan();
  EXPECT_EQ(dir_size(t.dir / "missing"), Bytes{0});
  EXPECT_EQ(SCAN_DONE.load(), 0u);
  EXPECT_EQ(dir_size(t.at("a.bin")), Bytes{100});
  EXPECT_EQ(SCAN_DONE.load(), 1u);
  if (t.links) {
    EXPECT_EQ(dir_size(t.at("link-to-dir")), Bytes{5000});  // a root link to a folder is entered
    EXPECT_EQ(dir_size(t.at("link-to-file")), Bytes{0});
  }
  EXPECT_EQ(dir_size(t.at("CloudStorage")), Bytes{0});
}

TEST(DirSize, CancelledScanAnswersAtOnceButQuietSizingDoesNot) {
  Tree t;
  begin_scan();
  cancel_scan();
  EXPECT_EQ(dir_size(t.root), Bytes{0});
  EXPECT_EQ(SCAN_DONE.load(), 0u);
  EXPECT_EQ(dir_size_quiet(t.root), Bytes{130});
  begin_scan();
  EXPECT_EQ(dir_size(t.root), Bytes{130});
}

namespace {

// A few hundred folders at depths up to five, with files, empty folders, links, cloud folders
// and folders the visitors below prune; the link only where the system can make one.
struct WideTree {
  test::TempDir dir;
  std::string root = dir / "root";
  bool links = !test::no_symlinks();
  std::string at(const std::string& rel) const { return root + test::sys_path("/" + rel); }
  WideTree() {
    int n = 0;
    for (int a = 0; a < 6; ++a) {
      for (int b = 0; b < 8; ++b) {
        std::string ab = root + "/a" + std::to_string(a) + "/b" + std::to_string(b);
        test::write_sized(ab + "/f.txt", 10 + (n++ % 7));
        for (int c = 0; c < 5; ++c) {
          std::string abc = ab + "/c" + std::to_string(c);
          test::write_sized(abc + "/g.log", 3 * (c + 1));
          test::write_sized(abc + "/d/e/h.bin", 5);
          if (c == 2) fs::create_directories(abc + "/empty");
          if (c == 3) test::write_sized(abc + "/prune/p.bin", 1000);
        }
      }
    }
    test::write_sized(root + "/CloudStorage/x", 99);
    if (links) test::make_symlink(join_path(root, "a0"), join_path(root, "a9-link"));
  }
};

struct Seen {
  std::string key;
  std::string path;
  EntryType type;
  int depth;
};

WalkAction prune(const WalkEntry& e) {
  return e.type == EntryType::Dir && e.name == "prune" ? WalkAction::Skip : WalkAction::Continue;
}

}  // namespace

TEST(ParallelWalk, GivesTheSequentialOrderOnceSortedByKey) {
  WideTree t;
  std::vector<std::string> sequential;
  walk(t.root, [&](const WalkEntry& e) {
    sequential.emplace_back(e.path);
    return prune(e);
  });
  auto run =
      walk_parallel<std::vector<Seen>>(t.root, [](const WalkEntry& e, std::vector<Seen>& out) {
        out.push_back(Seen{walk_key(e), std::string(e.path), e.type, e.depth});
        return prune(e);
      });
  EXPECT_TRUE(run.finished);
  std::vector<Seen> all;
  for (auto& s : run.states) all.insert(all.end(), s.begin(), s.end());
  std::sort(all.begin(), all.end(), [](const Seen& a, const Seen& b) { return a.key < b.key; });
  std::vector<std::string> parallel;
  for (const Seen& s : all) parallel.push_back(s.path);
  ASSERT_GT(sequential.size(), 1000u);
  EXPECT_EQ(parallel, sequential);
  for (std::size_t i = 1; i < all.size(); ++i) ASSERT_NE(all[i - 1].key, all[i].key);
  EXPECT_EQ(std::count(parallel.begin(), parallel.end(), t.at("a1/b1/c3/prune/p.bin")), 0);
}

TEST(ParallelWalk, HonoursDepthLimitAndRootRules) {
  WideTree t;
  WalkOptions one_level;
  one_level.max_depth = 1;
  auto names = [](const std::string& root, const WalkOptions& o) {
    auto run = walk_parallel<std::vector<std::string>>(
        root,
        [](const WalkEntry& e, std::vector<std::string>& out) {
          out.emplace_back(e.path);
          return WalkAction::Continue;
        },
        o);
    std::vector<std::string> all;
    for (auto& s : run.states) all.insert(all.end(), s.begin(), s.end());
    std::sort(all.begin(), all.end());
    return all;
  };
  std::vector<std::string> want = {t.root,     t.at("CloudStorage"), t.at("a0"), t.at("a1"),
                                   t.at("a2"), t.at("a3"),           t.at("a4"), t.at("a5")};
  if (t.links) want.push_back(t.at("a9-link"));
  EXPECT_EQ(names(t.root, one_level), want);
  if (t.links) {
    // A root link is entered; the same link below the root was not (checked above).
    auto through = names(t.at("a9-link"), {});
    EXPECT_NE(std::find(through.begin(), through.end(), t.at("a9-link/b0/f.txt")), through.end());
  }
  EXPECT_EQ(names(t.dir / "missing", {}), std::vector<std::string>{});
  EXPECT_EQ(names(t.at("a0/b0/f.txt"), {}), std::vector<std::string>{t.at("a0/b0/f.txt")});
}

TEST(ParallelWalk, StopsAndCarriesAVisitorsExceptionOver) {
  WideTree t;
  std::atomic<int> after_stop{0};
  std::atomic<bool> stopped{false};
  auto run = walk_parallel<int>(t.root, [&](const WalkEntry& e, int&) {
    if (stopped) ++after_stop;
    if (e.depth == 3) {
      stopped = true;
      return WalkAction::Stop;
    }
    return WalkAction::Continue;
  });
  EXPECT_FALSE(run.finished);
  EXPECT_LT(after_stop.load(), 200);  // only entries already under way on other threads

  EXPECT_THROW(walk_parallel<int>(t.root,
                                  [](const WalkEntry& e, int&) {
                                    if (e.name == "h.bin") throw std::runtime_error("boom");
                                    return WalkAction::Continue;
                                  }),
               std::runtime_error);
  // The pool goes on serving walks.
  EXPECT_EQ(dir_size_quiet(t.at("a0/b0")), Bytes{10 + 3 + 6 + 9 + 12 + 15 + 25 + 1000});
}

TEST(ParallelWalk, WalksInsideWalksAndManyAtOnceWithoutWaitingOnEachOther) {
  WideTree t;
  const Bytes whole = dir_size_quiet(t.root);
  // A visitor that sizes every folder it meets starts a walk from inside a pool thread.
  auto nested = walk_parallel<std::uint64_t>(t.root, [](const WalkEntry& e, std::uint64_t& sum) {
    if (e.depth == 1 && e.type == EntryType::Dir)
      sum += dir_size_quiet(std::string(e.path)).count();
    return e.depth == 1 ? WalkAction::Skip : WalkAction::Continue;
  });
  std::uint64_t sum = 0;
  for (auto s : nested.states) sum += s;
  EXPECT_EQ(Bytes{sum},
            whole);  // the cloud folder adds nothing either way, the link is not a folder

  std::vector<Bytes> got(24, Bytes{0});
  {
    std::vector<std::jthread> callers;
    for (std::size_t i = 0; i < got.size(); ++i)
      callers.emplace_back([&, i] { got[i] = dir_size_quiet(t.root); });
  }
  for (auto g : got) EXPECT_EQ(g, whole);
}

namespace {

// A chain of folders, each named with 200 letters, made one name at a time; the file at its
// end lies well past PATH_MAX.
class DeepChain {
 public:
  explicit DeepChain(const std::string& base) : base_(base) {
    test::make_folder_chain(base_, NAME, LEVELS, 777);
  }
  ~DeepChain() { test::remove_folder_chain(base_, NAME, LEVELS); }
  DeepChain(const DeepChain&) = delete;
  DeepChain& operator=(const DeepChain&) = delete;
  std::size_t leaf_path_length() const { return base_.size() + LEVELS * (NAME.size() + 1) + 9; }
  static constexpr int LEVELS = 30;
  inline static const std::string NAME = std::string(200, 'd');

 private:
  std::string base_;
};

}  // namespace

TEST(DirSize, CountsFilesPastThePathLimit) {
  if (test::running_under_wine()) {
    GTEST_SKIP() << "wine hands each call's whole path to Linux, which takes at most 4096 bytes "
                    "where Windows takes 32767 characters, so the chain cannot be made";
  }
  test::TempDir dir;
  test::write_sized(dir / "near.bin", 5);
  DeepChain chain(dir.path());
  ASSERT_GT(chain.leaf_path_length(), static_cast<std::size_t>(PATH_MAX) * 1.4);
  begin_scan();
  EXPECT_EQ(dir_size(dir.path()), Bytes{782});
  EXPECT_EQ(SCAN_DONE.load(), 2u);
  // The sequential walk reaches it too, past its ten handles.
  std::size_t longest = 0;
  int files = 0;
  walk(dir.path(), [&](const WalkEntry& e) {
    longest = std::max(longest, e.path.size());
    files += e.type == EntryType::File && e.has_info && e.info.size == Bytes{777};
    return WalkAction::Continue;
  });
  EXPECT_EQ(files, 1);
  EXPECT_EQ(longest, chain.leaf_path_length());
}
