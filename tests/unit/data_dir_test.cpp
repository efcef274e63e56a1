// The data folder, replacing writes and the error log.
#include <gtest/gtest.h>

#include "lib/data_dir.h"
#include "support/fixture.h"

using namespace tolvaris;

TEST(DataDir, FollowsUserProfileThenHome) {
  test::TempDir dir;
  test::EnvGuard env;
  env.set("USERPROFILE", dir / "win");
  env.set("HOME", dir / "unix");
  EXPECT_EQ(app_data_dir(), dir / "win/.tolvaris");
  env.set("USERPROFILE", std::nullopt);
  EXPECT_EQ(app_data_dir(), dir / "unix/.tolvaris");
  for (const char* bad : {"", "relative/home", "/"}) {
    env.set("HOME", std::string(bad));
    EXPECT_EQ(app_data_dir(), std::nullopt) << bad;
  }
  env.set("HOME", std::nullopt);
  EXPECT_EQ(app_data_dir(), std::nullopt);
  auto r = log_error("ctx", "msg");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No home directory");
}

TEST(ErrorLog, AppendsCutEntriesCreatingItsFolders) {
  test::FixtureHome home;
  ASSERT_TRUE(log_error("promise", "boom").ok());
  ASSERT_TRUE(log_error("", "").ok());
  std::string ctx(59, 'c');
  ctx += "éé";  // 61 characters, the cut keeps the first é whole
  std::string msg(1999, 'm');
  msg += "😀\nx";
  ASSERT_TRUE(log_error(ctx, msg).ok());
  std::string log = test::read_text(home.home + "/.tolvaris/logs/errors.log");
  std::string expected = "[v1.0.0] [promise] boom\n[v1.0.0] [] \n[v1.0.0] [" + std::string(59, 'c') +
                         "é] " + std::string(1999, 'm') + "😀\n";
  EXPECT_EQ(log, expected);
}

TEST(WriteFileAtomic, ReplacesTheWholeFileAndCreatesParents) {
  test::TempDir dir;
  std::string p = dir / "a/b/file.json";
  ASSERT_TRUE(write_file_atomic(p, "[1]").ok());
  ASSERT_TRUE(write_file_atomic(p, "[]").ok());
  EXPECT_EQ(read_file(p), "[]");
  EXPECT_EQ(read_file(dir / "none"), std::nullopt);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "a/b"), {}), 1);
}
