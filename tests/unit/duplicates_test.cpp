// Duplicate files: the three stages, the folder-skip rule, links, overlapping roots, progress.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "files/duplicates.h"
#include "lib/walker.h"
#include "lib/scan_state.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/fixture.h"
#include "support/system.h"

using namespace tolvaris;
namespace fs = std::filesystem;

namespace {

std::string bytes(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 10)) & 0xff);
  return s;
}

// Each group as its paths relative to `base`, in answer order (or sorted, where the order
// within one folder is the file system's).
std::vector<std::vector<std::string>> rel(const std::vector<DuplicateGroup>& groups,
                                          const std::string& base, bool sorted = false) {
  std::vector<std::vector<std::string>> out;
  for (const auto& g : groups) {
    out.emplace_back();
    for (const auto& f : g.files) out.back().push_back(f.path.substr(base.size() + 1));
    if (sorted) std::sort(out.back().begin(), out.back().end());
  }
  return out;
}

using Groups = std::vector<std::vector<std::string>>;

std::vector<DuplicateGroup> scan(const std::string& root, std::uint64_t* done = nullptr) {
  begin_scan();
  auto groups = find_duplicate_groups({root});
  if (done) *done = SCAN_DONE.load();
  return groups;
}

}  // namespace

TEST(Duplicates, EmptyFolderAndEmptyFilesGiveNoGroups) {
  test::TempDir dir;
  EXPECT_TRUE(scan(dir.path()).empty());
  test::write_text(dir / "a", "");
  test::write_text(dir / "b", "");
  EXPECT_TRUE(scan(dir.path()).empty());
}

TEST(Duplicates, SmallIdenticalFilesAreDecidedByTheHeadReadAlone) {
  test::TempDir dir;
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) test::write_text(dir / n, "0123456789");
  test::write_text(dir / "other.txt", "0123456780");
  std::uint64_t done = 0;
  auto groups = scan(dir.path(), &done);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].size, Bytes{10});
  EXPECT_EQ(groups[0].wasted, Bytes{20});
  ASSERT_EQ(groups[0].files.size(), 3u);
  for (const auto& f : groups[0].files) {
    EXPECT_EQ(f.size, Bytes{10});
    EXPECT_EQ(f.path, dir / f.name);
  }
  // Walk: root + 4 files; head reads: 4; no whole-file reads.
  EXPECT_EQ(done, 9u);
}

TEST(Duplicates, StagesAroundTheHeadLength) {
  struct Case {
    const char* what;
    std::size_t len;
    std::size_t differ_at;  // npos: identical
    bool grouped;
    std::uint64_t done;  // walk + head reads + whole-file reads
  };
  const std::size_t same = std::string::npos;
  const Case cases[] = {
      {"16384 bytes, head read only", 16384, same, true, 3 + 2},
      {"16384 bytes, last byte differs", 16384, 16383, false, 3 + 2},
      {"16385 bytes, also hashed whole", 16385, same, true, 3 + 2 + 2},
      {"20000 bytes, equal head, different tail", 20000, 19000, false, 3 + 2 + 2},
      {"20000 bytes identical", 20000, same, true, 3 + 2 + 2},
      {"first byte differs", 20000, 0, false, 3 + 2},
      {"9 MiB, same head and tail, differs in the middle", 9u << 20, 6u << 20, false, 3 + 2 + 2},
      {"9 MiB, differs near the end", 9u << 20, (9u << 20) - 10, false, 3 + 2 + 2},
      {"9 MiB identical", 9u << 20, same, true, 3 + 2 + 2},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    std::string a = bytes(c.len, 1), b = a;
    if (c.differ_at != same) b[c.differ_at] = static_cast<char>(b[c.differ_at] ^ 0x55);
    test::write_text(dir / "a.bin", a);
    test::write_text(dir / "b.bin", b);
    std::uint64_t done = 0;
    auto groups = scan(dir.path(), &done);
    EXPECT_EQ(groups.size(), c.grouped ? 1u : 0u) << c.what;
    EXPECT_EQ(done, c.done) << c.what;
    if (c.grouped && groups.size() == 1) {
      EXPECT_EQ(groups[0].size, Bytes{c.len});
      EXPECT_EQ(groups[0].wasted, Bytes{c.len});
    }
  }
}

TEST(Duplicates, GroupsAreOrderedByWastedBytesAndPathsByWalkOrder) {
  test::TempDir dir;
  // Ten copies of one 50-byte text and ten of another, spread over folders, plus a bigger pair.
  for (int i = 0; i < 10; ++i) {
    test::write_text(dir / ("d" + std::to_string(i) + "/x.txt"), bytes(50, 1));
    test::write_text(dir / ("d" + std::to_string(i) + "/y.txt"), bytes(50, 2));
  }
  test::write_text(dir / "big1", bytes(1000, 3));
  test::write_text(dir / "big2", bytes(1000, 3));
  auto groups = scan(dir.path());
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].wasted, Bytes{1000});
  EXPECT_EQ(groups[1].wasted, Bytes{450});
  EXPECT_EQ(groups[2].wasted, Bytes{450});
  // Within a group the order is the walk's: compare with a walk of our own.
  std::vector<std::string> walked;
  walk(dir.path(), [&](const WalkEntry& e) {
    if (e.type == EntryType::File) walked.emplace_back(e.path);
    return WalkAction::Continue;
  });
  for (const auto& g : groups) {
    std::vector<std::string> paths;
    for (const auto& f : g.files) paths.push_back(f.path);
    std::vector<std::string> expected;
    for (const auto& w : walked) {
      if (std::find(paths.begin(), paths.end(), w) != paths.end()) expected.push_back(w);
    }
    EXPECT_EQ(paths, expected);
  }
}

TEST(Duplicates, PathsComeBackExactlyAsWalkedFromTheCompactFileList) {
  test::TempDir dir;
  // Files spread over a deep tree, next to and between their sub-folders, with names that
  // are long, non-ASCII, or contain blanks and quotes.
  const std::vector<std::string> rels = {
      "a/x.txt",
      "a/b/c/d/e/f/g/x.txt",
      "a/b/x.txt",
#ifdef _WIN32
      "a/b/c/\xC3\xA9t\xC3\xA9 'quoted'.txt",  // Windows' names hold no double quote
#else
      "a/b/c/\xC3\xA9t\xC3\xA9 \"quoted\".txt",
#endif
      "a/other/" + std::string(200, 'n'),
      "z.txt",
  };
  for (const auto& r : rels) test::write_text(dir / r, "the same bytes");
  for (const std::string& root : {dir.path(), dir.path() + "/", dir.path() + "//"}) {
    SCOPED_TRACE(root);
    auto groups = scan(root);
    ASSERT_EQ(groups.size(), 1u);
    std::vector<std::string> walked;
    walk(root, [&](const WalkEntry& e) {
      if (e.type == EntryType::File) walked.emplace_back(e.path);
      return WalkAction::Continue;
    });
    std::vector<std::string> paths;
    for (const auto& f : groups[0].files) {
      paths.push_back(f.path);
      EXPECT_EQ(f.name, std::string(file_name(f.path)));
    }
    EXPECT_EQ(paths, walked);
  }
}

TEST(Duplicates, SkippedFoldersAreNeverSeen) {
  test::TempDir dir;
  const std::string text = "same content";
  test::write_text(dir / "keep.txt", text);
  for (const char* skipped : {"node_modules", ".git", "Library", "Tool.app", "Shots.PhotosLibrary",
                              ".hidden", "dist", "Mobile Documents"}) {
    test::write_text(dir / (std::string(skipped) + "/copy.txt"), text);
  }
  // The twins by case of skipped names, one level down where the file system cannot hold both.
  const std::string twins = test::CASE_TWINS ? "" : "twins/";
  for (const std::string& walked :
       {twins + "library", twins + "Node_Modules", std::string("sub")}) {
    test::write_text(dir / (walked + "/copy.txt"), text);
  }
  test::write_text(dir / "build", text);  // a file named like a skipped folder
  auto groups = scan(dir.path());
  ASSERT_EQ(groups.size(), 1u);
  std::vector<std::string> names;
  for (const auto& f : groups[0].files) names.push_back(f.path.substr(dir.path().size() + 1));
  std::sort(names.begin(), names.end());
  std::vector<std::string> want = {twins + "Node_Modules/copy.txt", "build", "keep.txt",
                                   twins + "library/copy.txt", "sub/copy.txt"};
  for (auto& w : want) w = test::sys_path(w);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names, want);
}

TEST(Duplicates, HiddenRootAnswersNothing) {
  test::TempDir dir;
  test::write_text(dir / ".stash/a", "xx");
  test::write_text(dir / ".stash/b", "xx");
  EXPECT_TRUE(scan(dir / ".stash").empty());
}

TEST(Duplicates, HardLinksPairUpButAFileIsNeverPairedWithItself) {
  test::TempDir dir;
  test::write_text(dir / "root/a.txt", "linked twice");
  fs::create_hard_link(test::native_path(dir / "root/a.txt"),
                       test::native_path(dir / "root/b.txt"));
  test::write_text(dir / "elsewhere/c.txt", "linked twice");
  // A link loop and a link to a folder below the root are not entered.
  if (!test::no_symlinks()) {
    test::make_symlink(dir / "root", dir / "root/loop");
    test::make_symlink(dir / "elsewhere", dir / "root/out");
  }
  EXPECT_EQ(rel(scan(dir / "root"), dir / "root", true), (Groups{{"a.txt", "b.txt"}}));

  // Overlapping roots: the inner folder is walked once, under the first root that reaches it.
  test::write_text(dir / "two/sub/only.txt", "single file");
  begin_scan();
  auto groups = find_duplicate_groups({dir / "two", dir / "two/sub", dir / "two"});
  EXPECT_TRUE(groups.empty());
}

TEST(Duplicates, RootThatIsALinkIsSearchedThroughTheLink) {
  if (auto why = test::no_symlinks()) GTEST_SKIP() << *why;
  test::TempDir dir;
  test::write_text(dir / "real/a", "abc");
  test::write_text(dir / "real/b", "abc");
  test::make_symlink(dir / "real", dir / "junction");
  std::uint64_t done = 0;
  auto groups = scan(dir / "junction", &done);
  EXPECT_EQ(rel(groups, dir / "junction").size(), 1u);
  for (const auto& f : groups.at(0).files) EXPECT_EQ(f.path.rfind(dir / "junction/", 0), 0u);
  EXPECT_EQ(done, 2u + 2u);  // the link root itself is not counted
}

#ifndef _WIN32  // a named pipe in a folder is POSIX's
TEST(Duplicates, OnlyRegularFilesAreOpened) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "x.jpg").c_str(), 0600), 0);
  test::write_text(dir / "a", "12");
  test::write_text(dir / "b", "12");
  EXPECT_EQ(rel(scan(dir.path()), dir.path()).size(), 1u);
}
#endif

TEST(Duplicates, CancelledScanAnswersNothing) {
  test::TempDir dir;
  test::write_text(dir / "a", "12");
  test::write_text(dir / "b", "12");
  begin_scan();
  cancel_scan();
  EXPECT_TRUE(find_duplicate_groups({dir.path()}).empty());
  EXPECT_EQ(SCAN_DONE.load(), 0u);
}

TEST(Duplicates, FindDuplicatesNeedsAnExistingPath) {
  test::TempDir dir;
  auto r = find_duplicates(dir / "missing/../nope");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Path not found: " + (dir / "missing/../nope"));
  test::write_text(dir / "file", "x");
  auto one = find_duplicates(dir / "file");
  ASSERT_TRUE(one.ok());
  EXPECT_TRUE(one.value().empty());
}

TEST(Duplicates, PersonalFoldersInTableOrderEachWalkedOnce) {
  if (auto why = test::no_symlinks()) GTEST_SKIP() << *why;
  test::FixtureHome home;
  const std::string at = home.home + home.SEP;
  test::write_text(at + "Downloads/photo.jpg", "picture bytes");
  test::write_text(at + "Documents/photo.jpg", "picture bytes");
  fs::create_directories(test::native_path(at + "Pictures"));
  // Desktop links into Documents: Documents is then reached twice but walked once.
  test::make_symlink(at + "Documents", at + "Desktop");
  begin_scan();
  auto r = scan_personal_duplicates();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().root, "Desktop \u00B7 Documents \u00B7 Downloads \u00B7 Pictures");
  EXPECT_EQ(rel(r.value().groups, home.home),
            (Groups{{test::sys_path("Desktop/photo.jpg"), test::sys_path("Downloads/photo.jpg")}}));
}

TEST(Duplicates, PersonalScanErrors) {
  test::FixtureHome home;
  auto none = scan_personal_duplicates();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "No standard personal folders were found.");
  home.env.set("USERPROFILE", std::nullopt);
  home.env.set("HOME", std::nullopt);
  auto homeless = scan_personal_duplicates();
  ASSERT_FALSE(homeless.ok());
  EXPECT_EQ(homeless.error(), "Couldn't locate your home folder.");
}

// A file that changes after the walk saw it is no duplicate: after each read the file is
// checked against the walk (length and modification time), so bytes read from a file that
// grew or was rewritten meanwhile never pair it. The change happens at the given read of "a"
// (1: the head read, then tail and whole-file reads as the stages make them).
TEST(Duplicates, AFileChangedAfterAReadIsLeftOut) {
  enum class Change { Grow, Rewrite };
  struct Case {
    const char* name;
    std::size_t size;
    int at_read;
    Change change;
  };
  const Case cases[] = {
      {"10 bytes, grown after its one read", 10, 1, Change::Grow},
      {"16 KiB, rewritten after its one read", 16384, 1, Change::Rewrite},
      {"20000 bytes, grown after the whole-file read", 20000, 2, Change::Grow},
      {"5 MiB, rewritten after the last whole-file read", 5u << 20, 4, Change::Rewrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    for (const char* n : {"a", "b", "c"}) test::write_text(dir / n, bytes(c.size, 1));
    std::mutex m;
    int reads_of_a = 0;
    DuplicateHooks hooks;
    hooks.after_read = [&](const std::string& path) {
      if (path != dir / "a") return;
      std::lock_guard lock(m);
      if (++reads_of_a != c.at_read) return;
      if (c.change == Change::Grow) {
        test::write_at(path, std::nullopt, "x");
      } else {
        // A rewrite that also adds a byte, so both the length and the time tell
        // (duplicates_look_again_test changes one at a time).
        test::write_at(path, std::nullopt, "?");
        // A later modification time, as a rewrite a tick after the walk leaves.
        auto info = file_info(path, false);
        ASSERT_TRUE(info);
        test::set_modified(path, {info->modified.sec + 1, info->modified.nsec});
      }
    };
    begin_scan();
    auto groups = find_duplicate_groups_with({dir.path()}, hooks);
    EXPECT_EQ(reads_of_a, c.at_read);
    EXPECT_EQ(rel(groups, dir.path(), true), (Groups{{"b", "c"}}));
  }
}

// A file replaced or touched between the walk and the open is not read at all.
TEST(Duplicates, AFileChangedBeforeItsOpenIsNeverRead) {
  struct Case {
    const char* name;
    std::size_t size;
    bool replace;  // else: only its modification time moves
  };
  const Case cases[] = {
      {"10 bytes replaced by an equal copy", 10, true},
      {"20000 bytes touched", 20000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    for (const char* n : {"a", "b", "c"}) test::write_text(dir / n, bytes(c.size, 2));
    std::atomic<int> reads_of_a{0};
    std::atomic<bool> changed{false};
    DuplicateHooks hooks;
    hooks.before_open = [&](const std::string& path) {
      if (path != dir / "a" || changed.exchange(true)) return;
      if (c.replace) {
        test::write_text(dir / "a.new", bytes(c.size, 2));
        fs::rename(test::native_path(dir / "a.new"), test::native_path(path));
      } else {
        auto info = file_info(path, false);
        ASSERT_TRUE(info);
        test::set_modified(path, {info->modified.sec + 1, info->modified.nsec});
      }
    };
    hooks.after_read = [&](const std::string& path) {
      if (path == dir / "a") ++reads_of_a;
    };
    begin_scan();
    auto groups = find_duplicate_groups_with({dir.path()}, hooks);
    EXPECT_TRUE(changed);
    EXPECT_EQ(reads_of_a, 0);
    EXPECT_EQ(rel(groups, dir.path(), true), (Groups{{"b", "c"}}));
  }
}
