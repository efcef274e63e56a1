// An exclusion list that exists but cannot be read or decoded: nothing is removed, nothing is
// rewritten, and the reason names the file.
#include <gtest/gtest.h>

#include <functional>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "cleanup/exclusions.h"
#include "cleanup/removal.h"
#include "cleanup/smart_care.h"
#include "lib/scan_state.h"
#include "support/fixture.h"
#include "support/trash_fixture.h"

using namespace tolvaris;
namespace fs = std::filesystem;

namespace {

struct Broken {
  const char* what;
  std::function<void(const std::string& file)> make;
};

// Unreadable forms that hold also for root, plus no permission when not running as root.
std::vector<Broken> broken_lists() {
  std::vector<Broken> out = {
      {"not UTF-8", [](const std::string& f) { test::write_text(f, "/kept\n\xFF\xFE"); }},
      {"a folder", [](const std::string& f) { fs::create_directories(test::native_path(f)); }},
#ifndef _WIN32
      {"a FIFO",
       [](const std::string& f) {
         fs::create_directories(fs::path(f).parent_path());
         ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0);
       }},
      {"a dangling link",
       [](const std::string& f) {
         fs::create_directories(fs::path(f).parent_path());
         fs::create_symlink(f + ".gone", f);
       }},
#endif
  };
#ifndef _WIN32
  if (::geteuid() != 0) {
    out.push_back({"no permission", [](const std::string& f) {
                     test::write_text(f, "/kept");
                     fs::permissions(f, fs::perms::none);
                   }});
  }
#endif
  return out;
}

std::string list_file(const std::string& home) {
  return test::sys_path(home + "/.tolvaris/exclusions.txt");
}

#ifndef _WIN32
std::string snapshot(const std::string& f) {
  struct stat st;
  if (::lstat(f.c_str(), &st) != 0) return "missing";
  if (!S_ISREG(st.st_mode)) return "type " + std::to_string(st.st_mode & S_IFMT);
  fs::permissions(f, fs::perms::owner_read, fs::perm_options::add);
  std::string text = test::read_text(f);
  return "file " + text;
}
#endif

}  // namespace

TEST(ExclusionsFailClosed, ReadingFailsNamingTheFileAndChangesLeaveItAsItWas) {
  for (const auto& b : broken_lists()) {
    SCOPED_TRACE(b.what);
    test::FixtureHome h;
    std::string file = list_file(h.home);
    b.make(file);
    auto got = get_exclusions();
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error().find(file), std::string::npos) << got.error();
    EXPECT_NE(got.error().find("exclusion list"), std::string::npos) << got.error();
    auto added = add_exclusion("/new");
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error(), got.error());
    auto removed = remove_exclusion("/kept");
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error(), got.error());
    ASSERT_TRUE(test::present(file));
    if (std::string(b.what) == "not UTF-8") {
      EXPECT_EQ(test::read_text(file), "/kept\n\xFF\xFE");
    }
#ifndef _WIN32
    if (std::string(b.what) == "no permission") {
      struct stat st;
      ASSERT_EQ(::lstat(file.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0u);
      EXPECT_EQ(snapshot(file), "file /kept");
    }
#endif
  }
}

TEST(ExclusionsFailClosed, DeleteAndSmartCareRemoveNothingAndLogTheReason) {
  for (const auto& b : broken_lists()) {
    SCOPED_TRACE(b.what);
    test::FixtureHome h;
    begin_scan();
    b.make(list_file(h.home));
    test::write_sized(h.temp + "/junk.tmp", 10);
    test::write_sized(h.home + "/Videos/clip.mp4", 10);
    EXPECT_EQ(delete_paths({h.temp + "/junk.tmp", h.home + "/Videos/clip.mp4"}),
              (DeleteCounts{0, Bytes{0}}));
    auto care = run_smart_care({});
    ASSERT_TRUE(care.ok());
    EXPECT_EQ(care.value().deleted + care.value().moved + care.value().failed, 0u);
    EXPECT_EQ(care.value().freed, Bytes{0});
    EXPECT_TRUE(fs::exists(h.temp + "/junk.tmp"));
    EXPECT_TRUE(fs::exists(h.home + "/Videos/clip.mp4"));
    std::string log = test::read_text(h.home + "/.tolvaris/logs/errors.log");
    EXPECT_NE(log.find("[delete_paths] The exclusion list " + list_file(h.home)), std::string::npos)
        << log;
    EXPECT_NE(log.find("[run_smart_care] The exclusion list "), std::string::npos) << log;
  }
}

TEST(ExclusionsFailClosed, MoveToTrashMovesNothing) {
  test::TrashHome t;
  REQUIRE_FIXTURE_TRASH(t);
  test::write_sized(t.home + "/Documents/a.pdf", 10);
  test::write_text(list_file(t.home), "\xC3\x28");
  EXPECT_EQ(move_to_trash({t.home + "/Documents/a.pdf"}), 0u);
  EXPECT_TRUE(fs::exists(t.home + "/Documents/a.pdf"));
  EXPECT_NE(test::read_text(t.home + "/.tolvaris/logs/errors.log")
                .find("[move_to_trash] The exclusion list "),
            std::string::npos);
}
