// What cannot be read is never read as "none": a mount table that cannot be opened or read
// counts as holding a mount, a folder that cannot be listed may hold a lossy twin, and a
// registry value whose query fails otherwise than for its absence is unknown.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include "cleanup/removal.h"
#include "platform/paths.h"
#include "security/security_checkup.h"
#include "support/fixture.h"
#include "support/mount_ns.h"
#include "support/other_user.h"
#include "support/trash_fixture.h"

using namespace tolvaris;
namespace fs = std::filesystem;

// The mount table is hidden behind a file system of our own over /proc, in the test's private
// mount namespace: missing there, or a folder in its place, whose read fails.
TEST(UnreadableIsNotNone, AMountTableThatCannotBeReadKeepsTheFolder) {
  RUN_IN_PRIVATE_MOUNTS();
  test::TrashHome t;
  REQUIRE_FIXTURE_TRASH(t);
  const std::string temp = t.home + "/AppData/Local/Temp";
  struct Case {
    const char* what;
    bool a_folder;  // else missing
  } cases[] = {
      {"the mount table cannot be opened", false},
      {"reading the mount table fails", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::write_sized(temp + "/holder/a.tmp", 5);
    if (::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
      GTEST_SKIP() << "cannot hide /proc here: " << std::strerror(errno);
    }
    if (c.a_folder) fs::create_directories("/proc/self/mountinfo");
    const std::uint64_t moved = move_to_trash({temp + "/holder"});
    const DeleteCounts deleted = delete_paths({temp + "/holder"});
    ::umount2("/proc", MNT_DETACH);
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(deleted, (DeleteCounts{0, Bytes{0}}));
    EXPECT_TRUE(fs::exists(temp + "/holder/a.tmp"));
    fs::remove_all(temp + "/holder");
  }
}

// The page shows a name that is not UTF-8 with U+FFFD in place of its odd bytes; a name sent
// back with U+FFFD in it names that entry only when no such twin can stand beside it. A folder
// the user cannot list may hold one.
TEST(UnreadableIsNotNone, AFolderThatCannotBeListedMayHoldALossyTwin) {
  test::TempDir dir;
  test::let_others_through(dir.path());
  const std::string name = "photo\uFFFD.jpg";
  struct Case {
    const char* what;
    const char* folder;
    fs::perms perms;
    bool may_name_another;
  } cases[] = {
      {"a folder the user may list, nothing odd in it", "open", fs::perms(0755), false},
      {"a folder the user may pass through but not list", "closed", fs::perms(0711), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / c.folder + "/" + name;
    test::write_text(path, "x");
    fs::permissions(dir / c.folder, c.perms);
    const int code = test::as_other_user([&] { return may_name_another_entry(path) ? 1 : 0; });
    SKIP_WITHOUT_OTHER_USER(code);
    EXPECT_EQ(code, c.may_name_another ? 1 : 0);
  }
}

// reg exits 1 for a value that is not there, which Windows reads as its default; any other
// failure leaves the setting unknown.
TEST(UnreadableIsNotNone, ARegQueryThatFailsOtherwiseLeavesSmartScreenUnknown) {
  struct Case {
    const char* what;
    const char* out;
    int exit_code;
    const char* err;
    const char* status;
  } cases[] = {
      {"the value is set to Off", "    SmartScreenEnabled    REG_SZ    Off\r\n", 0, "", "Off"},
      {"the value is absent", "", 1,
       "ERROR: The system was unable to find the specified registry key or value.\r\n", "On"},
      {"the query fails otherwise", "", 5, "ERROR: Access is denied.\r\n", "Unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::FakePrograms fakes({"powershell", "reg"});
    fakes.prints("reg", c.out, c.exit_code, c.err);
    std::string status;
    for (const auto& row : security_checkup()) {
      if (row.key == "smartscreen") status = row.status;
    }
    EXPECT_EQ(status, c.status);
  }
}
