// The duplicate search's look again after each read, one half at a time: a rewrite that keeps
// the length (only the modification time tells), a file grown with its time kept (FAT keeps
// times in steps of 2 s), and a file cut short between its open and its read.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/duplicates.h"
#include "lib/scan_state.h"
#include "platform/files.h"
#include "support/fixture.h"
#include "support/system.h"

using namespace tolvaris;
namespace fs = std::filesystem;

namespace {

using Groups = std::vector<std::vector<std::string>>;

std::string bytes(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + (i >> 10)) & 0xff);
  return s;
}

// The groups' names below `base`, each group sorted.
Groups names(const std::vector<DuplicateGroup>& groups, const std::string& base) {
  Groups out;
  for (const auto& g : groups) {
    out.emplace_back();
    for (const auto& f : g.files) out.back().push_back(f.path.substr(base.size() + 1));
    std::sort(out.back().begin(), out.back().end());
  }
  return out;
}

// The scan, given a minute to end: a reader that waits on a file that ended early never does,
// and nothing can stop its thread, so the test process ends with the failure.
std::vector<DuplicateGroup> scan_that_ends(const std::string& root, const DuplicateHooks& hooks) {
  auto done = std::make_shared<std::promise<std::vector<DuplicateGroup>>>();
  auto result = done->get_future();
  begin_scan();
  std::thread([done, root, hooks] {
    done->set_value(find_duplicate_groups_with({root}, hooks));
  }).detach();
  if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "FAILED: the duplicate scan did not end within a minute\n");
    std::fflush(nullptr);
    std::_Exit(1);
  }
  return result.get();
}

}  // namespace

// After each read of "a" the walk's length and modification time are compared again; each
// case changes only one of them, at the given read of "a" (1: the head read, then the tail
// and whole-file reads as the stages make them).
TEST(DuplicatesLookAgain, AChangeThatOnlyTheLengthOrOnlyTheTimeShowsIsSeen) {
  enum class Change { RewriteInPlace, GrowKeepingTime };
  struct Case {
    const char* name;
    std::size_t size;
    int at_read;
    Change change;
  };
  const Case cases[] = {
      {"10 bytes, rewritten in place after its one read", 10, 1, Change::RewriteInPlace},
      {"16 KiB, rewritten in place after its one read", 16384, 1, Change::RewriteInPlace},
      {"5 MiB, rewritten in place after the last whole-file read", 5u << 20, 4,
       Change::RewriteInPlace},
      {"10 bytes, grown with its time kept after its one read", 10, 1, Change::GrowKeepingTime},
      {"20000 bytes, grown with its time kept after the whole-file read", 20000, 2,
       Change::GrowKeepingTime},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    for (const char* n : {"a", "b", "c"}) test::write_text(dir / n, bytes(c.size));
    std::mutex m;
    int reads_of_a = 0;
    DuplicateHooks hooks;
    hooks.after_read = [&](const std::string& path) {
      if (path != dir / "a") return;
      std::lock_guard lock(m);
      if (++reads_of_a != c.at_read) return;
      const auto before = file_info(path, false);
      ASSERT_TRUE(before);
      if (c.change == Change::RewriteInPlace) {
        test::write_at(path, 0, "?");
        // A later modification time, as a rewrite a tick after the walk leaves.
        test::set_modified(path, {before->modified.sec + 1, before->modified.nsec});
      } else {
        test::write_at(path, std::nullopt, "x");
        test::set_modified(path, before->modified);
      }
      const auto after = file_info(path, false);
      ASSERT_TRUE(after);
      EXPECT_EQ(after->size == before->size, c.change == Change::RewriteInPlace);
      EXPECT_EQ(after->modified == before->modified, c.change == Change::GrowKeepingTime);
    };
    begin_scan();
    auto groups = find_duplicate_groups_with({dir.path()}, hooks);
    EXPECT_EQ(reads_of_a, c.at_read);
    EXPECT_EQ(names(groups, dir.path()), (Groups{{"b", "c"}}));
  }
}

// A file cut short after it was opened and found unchanged, before it is read: the read ends
// early, the scan ends and leaves the file out.
TEST(DuplicatesLookAgain, AFileCutShortBetweenItsOpenAndItsReadIsLeftOut) {
  struct Case {
    const char* name;
    std::size_t size;
    std::size_t cut_to;
  };
  const Case cases[] = {
      {"10 bytes cut to 4", 10, 4},
      {"20000 bytes cut to nothing", 20000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    for (const char* n : {"a", "b", "c"}) test::write_text(dir / n, bytes(c.size));
    auto cut = std::make_shared<std::atomic<bool>>(false);
    const std::string a = dir / "a";
    DuplicateHooks hooks;
    hooks.after_open = [cut, a, to = c.cut_to](const std::string& path) {
      if (path == a && !cut->exchange(true)) fs::resize_file(test::native_path(path), to);
    };
    auto groups = scan_that_ends(dir.path(), hooks);
    EXPECT_TRUE(*cut);
    EXPECT_EQ(names(groups, dir.path()), (Groups{{"b", "c"}}));
  }
}
