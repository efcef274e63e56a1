// A removal that passed its checks and then failed is logged once per item, with the path of
// what stayed and its cause: the system's error text, what changed since the checks, or the
// Recycle Bin's own message. The unlink seam stands in for files the system will not let go,
// since the tests run as root; a file bind mount and a trash that cannot be made are real. On
// Windows a file held open or marked read-only is real too.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include "cleanup/removal.h"
#include "support/fixture.h"
#include "support/trash_fixture.h"
#ifndef _WIN32
#include "support/mount_ns.h"
#endif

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

// Error numbers for the unlink seam, in the system's own codes.
#ifdef _WIN32
constexpr int DENIED = 5;          // ERROR_ACCESS_DENIED
constexpr int BUSY = 32;           // ERROR_SHARING_VIOLATION
constexpr int NOT_PERMITTED = 19;  // ERROR_WRITE_PROTECT
#else
constexpr int DENIED = EACCES, BUSY = EBUSY, NOT_PERMITTED = EPERM;
#endif

// A path as a removal names what stayed: checked and made canonical, which on Windows is the
// extended-length form the system gives ("\\?\C:\...").
std::string as_removed(const std::string& path) {
#ifdef _WIN32
  return "\\\\?\\" + test::sys_path(path);
#else
  return path;
#endif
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
       DENIED,
       {"dir/locked"}},
      {"a file deep in a folder",
       {"deep/x/y/locked", "deep/x/b", "deep/c"},
       "deep",
       {"deep/x/y/locked"},
       BUSY,
       {"deep/x/y/locked"}},
      {"the file itself", {"single"}, "single", {"single"}, NOT_PERMITTED, {"single"}},
      {"an emptied folder inside", {"tree/inner/a", "tree/b"}, "tree", {"tree/inner"}, BUSY, {}},
      {"two files of a folder, logged once",
       {"two/p", "two/q", "two/r"},
       "two",
       {"two/p", "two/q"},
       DENIED,
       {"two/p", "two/q"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::FixtureHome h;
    for (const auto& f : c.files) test::write_sized(h.temp + "/" + f, 4);
    test::write_sized(h.temp + "/beside/ok", 6);
    std::vector<std::string> stuck;
    for (const auto& s : c.stuck) stuck.push_back(as_removed(h.temp + "/" + s));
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
    const std::string cause = test::system_message(c.err);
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
            std::vector<std::string>{"changed since it was checked: " +
                                     as_removed(h.temp + "/item")});
}

// A bind mount in a private mount namespace: Linux's.
#ifndef _WIN32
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

// The freedesktop trash's folder, made impossible.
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
#endif

#ifdef _WIN32
// What Windows itself will not let go: a file another program holds open without letting it be
// deleted, and a read-only file, which is removed only once its owner clears the mark.
TEST(RemovalFailures, AFileWindowsWillNotDeleteIsLoggedWithItsCause) {
  struct Case {
    const char* what;
    std::function<std::function<void()>(const std::string&)> hold;  // answers the letting go
    int err;
  } cases[] = {
      {"held open by another program",
       [](const std::string& p) {
         // The C library opens files without sharing their deletion.
         auto in = std::make_shared<std::ifstream>(test::native_path(p));
         return std::function<void()>([in] { in->close(); });
       },
       BUSY},
      {"marked read-only",
       [](const std::string& p) {
         fs::permissions(test::native_path(p),
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return std::function<void()>([p] {
           fs::permissions(test::native_path(p), fs::perms::owner_write, fs::perm_options::add);
         });
       },
       DENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::FixtureHome h;
    test::write_sized(h.temp + "/dir/a", 3);
    test::write_sized(h.temp + "/dir/kept", 1);
    std::function<void()> let_go;
    RemovalHooks hooks;
    hooks.before_remove = [&](const std::string&) { let_go = c.hold(h.temp + "/dir/kept"); };
    EXPECT_EQ(delete_paths_with({h.temp + "/dir"}, hooks), (Counts{0, Bytes{0}}));
    EXPECT_FALSE(test::present(h.temp + "/dir/a"));
    EXPECT_TRUE(test::present(h.temp + "/dir/kept"));
    EXPECT_EQ(logged(h.home, "delete failed"),
              std::vector<std::string>{test::system_message(c.err) + ": " +
                                       as_removed(h.temp + "/dir/kept")});
    let_go();
    EXPECT_EQ(delete_paths({h.temp + "/dir"}), (Counts{1, Bytes{1}}));
  }
}

// A folder whose access list forbids listing it cannot be emptied: it stays, named with the
// system's cause, and what lies beside it goes.
TEST(RemovalFailures, AFolderWindowsWillNotListIsLoggedWithItsCause) {
  test::FixtureHome h;
  test::write_sized(h.temp + "/dir/a", 3);
  test::write_sized(h.temp + "/dir/closed/x", 2);
  const std::string closed = h.temp + "/dir/closed";
  ASSERT_TRUE(test::set_listing_denied(closed, true));
  std::error_code ec;
  fs::directory_iterator listed(test::native_path(closed), ec);
  if (!ec && test::running_under_wine()) {
    test::set_listing_denied(closed, false);
    GTEST_SKIP() << "wine does not enforce a folder's access list";
  }
  EXPECT_EQ(delete_paths({h.temp + "/dir"}), (Counts{0, Bytes{0}}));
  EXPECT_FALSE(test::present(h.temp + "/dir/a"));
  EXPECT_EQ(logged(h.home, "delete failed"),
            std::vector<std::string>{test::system_message(DENIED) + ": " + as_removed(closed)});
  ASSERT_TRUE(test::set_listing_denied(closed, false));
  EXPECT_TRUE(test::present(closed + "/x"));
  EXPECT_EQ(delete_paths({h.temp + "/dir"}), (Counts{1, Bytes{2}}));
}
#endif
