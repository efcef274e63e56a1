// A removal that passed its checks and then failed is logged once per item, with the path of
// what stayed and its cause: the system's error text, what changed since the checks, or the
// Recycle Bin's own message. The unlink seam stands in for files the system will not let go,
// since the tests run as root; a file bind mount and a trash that cannot be made are real.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "cleanup/removal.h"
#include "support/fixture.h"
#include "support/mount_ns.h"
#include "support/trash_fixture.h"

using namespace tolvaris;
namespace fs = std::filesystem;

namespace {

using Counts = DeleteCounts;

// The error log's entries of one context, in order.
std::vector<std::string> logged(const std::string& home, const std::string& context) {
  std::vector<std::string> out;
  const std::string log = test::read_text(home + "/.tolvaris/logs/errors.log");
  const std::string head = "[v1.0.0] [" + context + "] ";
  for (std::size_t at = 0; (at = log.find(head, at)) != std::string::npos;) {
    std::size_t end = log.find('\n', at);
    out.push_back(log.substr(at + head.size(), end - at - head.size()));
    at = end;
  }
  return out;
}

}  // namespace

TEST(RemovalFailures, ADeletionThatFailsAfterItsChecksNamesWhatStayedAndWhy) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // below the temporary folder, 4 bytes each
    std::string item;                // what is deleted
    std::vector<std::string> stuck;  // entries the seam will not unlink
    int err;
    std::vector<std::string> want_left;  // what stays of `files`
  } cases[] = {
      {"a file of a folder",
       {"dir/a", "dir/locked"},
       "dir",
       {"dir/locked"},
       EACCES,
       {"dir/locked"}},
      {"a file deep in a folder",
       {"deep/x/y/locked", "deep/x/b", "deep/c"},
       "deep",
       {"deep/x/y/locked"},
       EBUSY,
       {"deep/x/y/locked"}},
      {"the file itself", {"single"}, "single", {"single"}, EPERM, {"single"}},
      {"an emptied folder inside", {"tree/inner/a", "tree/b"}, "tree", {"tree/inner"}, EBUSY, {}},
      {"two files of a folder, logged once",
       {"two/p", "two/q", "two/r"},
       "two",
       {"two/p", "two/q"},
       EACCES,
       {"two/p", "two/q"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::FixtureHome h;
    for (const auto& f : c.files) test::write_sized(h.temp + "/" + f, 4);
    test::write_sized(h.temp + "/beside/ok", 6);
    std::vector<std::string> stuck;
    for (const auto& s : c.stuck) stuck.push_back(h.temp + "/" + s);
    RemovalHooks hooks;
    hooks.fail_unlink = [&](const std::string& path) {
      return std::find(stuck.begin(), stuck.end(), path) != stuck.end() ? c.err : 0;
    };
    // The folder beside goes and is counted; the failed item counts nothing.
    EXPECT_EQ(delete_paths_with({h.temp + "/" + c.item, h.temp + "/beside"}, hooks),
              (Counts{1, Bytes{6}}));
    for (const auto& f : c.files) {
      bool left = std::find(c.want_left.begin(), c.want_left.end(), f) != c.want_left.end();
      EXPECT_EQ(test::present(h.temp + "/" + f), left) << f;
    }
    EXPECT_TRUE(test::present(h.temp + "/" + c.item));
    auto entries = logged(h.home, "delete failed");
    ASSERT_EQ(entries.size(), 1u) << ::testing::PrintToString(entries);
    const std::string cause = std::strerror(c.err);
    EXPECT_TRUE(std::find(stuck.begin(), stuck.end(), entries[0].substr(cause.size() + 2)) !=
                stuck.end())
        << entries[0];
    EXPECT_EQ(entries[0].substr(0, cause.size() + 2), cause + ": ") << entries[0];
    EXPECT_TRUE(logged(h.home, "delete refused").empty());
  }
}

TEST(RemovalFailures, AChangeAfterTheChecksIsLoggedAsTheFailure) {
  test::FixtureHome h;
  test::write_sized(h.temp + "/item", 3);
  RemovalHooks hooks;
  hooks.before_remove = [&](const std::string& p) {
    fs::rename(p, p + ".seen");
    test::write_sized(p, 5);
  };
  EXPECT_EQ(delete_paths_with({h.temp + "/item"}, hooks), (Counts{0, Bytes{0}}));
  EXPECT_TRUE(fs::exists(h.temp + "/item"));
  EXPECT_EQ(logged(h.home, "delete failed"),
            std::vector<std::string>{"changed since it was checked: " + h.temp + "/item"});
}

TEST(RemovalFailures, AFileTheSystemWillNotUnlinkIsLoggedWithItsCause) {
  RUN_IN_PRIVATE_MOUNTS();
  test::FixtureHome h;
  test::write_sized(h.home + "/Documents/cv.txt", 11);
  test::write_sized(h.temp + "/dir/a", 3);
  test::write_sized(h.temp + "/dir/busy", 1);
  // A file mounted over one of the folder's files after the checks: unlinking it is refused.
  std::unique_ptr<test::BindMount> mount;
  RemovalHooks hooks;
  hooks.before_remove = [&](const std::string&) {
    mount = std::make_unique<test::BindMount>(h.home + "/Documents/cv.txt", h.temp + "/dir/busy");
  };
  EXPECT_EQ(delete_paths_with({h.temp + "/dir"}, hooks), (Counts{0, Bytes{0}}));
  BIND_OR_SKIP(*mount);
  EXPECT_FALSE(test::present(h.temp + "/dir/a"));
  EXPECT_TRUE(fs::exists(h.home + "/Documents/cv.txt"));
  EXPECT_EQ(logged(h.home, "delete failed"),
            std::vector<std::string>{std::string(std::strerror(EBUSY)) + ": " + h.temp +
                                     "/dir/busy"});
}

TEST(RemovalFailures, AMoveTheRecycleBinRefusesIsLoggedWithItsMessage) {
  test::TrashHome t;
  REQUIRE_FIXTURE_TRASH(t);
  const std::string temp = t.home + "/AppData/Local/Temp";
  test::write_sized(temp + "/item", 3);
  test::write_sized(temp + "/changed", 3);
  // The trash folder cannot be made: a file stands in its place.
  test::write_sized(t.data + "/Trash", 1);
  RemovalHooks hooks;
  hooks.before_move = [&](const std::string& p) {
    if (p != temp + "/changed") return;
    fs::rename(p, p + ".seen");
    test::write_sized(p, 5);
  };
  EXPECT_EQ(move_to_trash_with({temp + "/item", temp + "/changed"}, hooks), 0u);
  fs::remove(t.data + "/Trash");
  EXPECT_TRUE(fs::exists(temp + "/item"));
  auto entries = logged(t.home, "trash failed");
  ASSERT_EQ(entries.size(), 2u) << ::testing::PrintToString(entries);
  const std::string tail = ": " + temp + "/item";
  ASSERT_GT(entries[0].size(), tail.size()) << entries[0];
  EXPECT_EQ(entries[0].substr(entries[0].size() - tail.size()), tail) << entries[0];
  EXPECT_EQ(entries[1], "changed since it was checked: " + temp + "/changed");
  // Once the trash can be made again, the same item goes.
  EXPECT_EQ(move_to_trash({temp + "/item"}), 1u);
}
