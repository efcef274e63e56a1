// The data folder, replacing writes and the error log.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "lib/data_dir.h"
#include "support/fixture.h"

using namespace tolvaris;
namespace fs = std::filesystem;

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
  std::string expected = "[v1.0.0] [promise] boom\n[v1.0.0] [] \n[v1.0.0] [" +
                         std::string(59, 'c') + "é] " + std::string(1999, 'm') + "😀\n";
  EXPECT_EQ(log, expected);
}

TEST(ErrorLog, AHomeNamedOutsideTheCodePageGetsItsLog) {
  test::FixtureHome home;
  const std::string odd = home.dir / "Zoë 日本";
  home.env.set("USERPROFILE", odd);
  home.env.set("HOME", odd);
  ASSERT_TRUE(log_error("promise", "boom").ok());
  EXPECT_EQ(test::read_text(test::sys_path(odd + "/.tolvaris/logs/errors.log")),
            "[v1.0.0] [promise] boom\n");
}

TEST(WriteFileAtomic, ReplacesTheWholeFileAndCreatesParents) {
  test::TempDir dir;
  std::string p = dir / "a/b/file.json";
  ASSERT_TRUE(write_file_atomic(p, "[1]").ok());
  ASSERT_TRUE(write_file_atomic(p, "[]").ok());
  EXPECT_EQ(read_file(p), "[]");
  EXPECT_EQ(read_file(dir / "none"), std::nullopt);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "a/b"), {}), 1);
  // The folders made on the way keep names outside any code page (Windows' library reads a
  // narrow path in the ANSI one).
  const std::string odd = dir / "Zoë 日本/c/file.json";
  ASSERT_TRUE(write_file_atomic(odd, "{}").ok());
  EXPECT_EQ(test::read_text(odd), "{}");
}

namespace {

// Last written two minutes ago, as litter of a run that ended earlier.
void make_old(const std::string& path) {
#ifdef _WIN32
  ASSERT_TRUE(test::set_written_ago(path, 120)) << path;
#else
  timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 120, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
#endif
}

}  // namespace

TEST(WriteLitter, RemovesOnlyOurTemporaryNamesAsRegularFiles) {
  test::TempDir dir;
  for (const char* f : {"cleanups.json.tmp.aB3xY9", "tolvaris-hosts.tmp.000000"}) {
    test::write_text(dir / f, "half");
    make_old(dir / f);
  }
  const char* kept[] = {"cleanups.json",
                        "cleanups.json.tmp.abc",
                        "cleanups.json.tmp.abcdefg",
                        "cleanups.json.tmp.ab-d_f",
                        "other.json.tmp.aB3xY9",
                        "xcleanups.json.tmp.aB3xY9",
                        "tolvaris-hosts",
                        "cleanups.json.unreadable-20260101-000000"};
  for (const char* f : kept) {
    test::write_text(dir / f, "keep");
    make_old(dir / f);
  }
  fs::create_directory(dir / "removals.json.tmp.folder");
  make_old(dir / "removals.json.tmp.folder");
#ifndef _WIN32
  fs::create_symlink(dir / "tolvaris-hosts", dir / "cleanups.json.tmp.linkto");
  make_old(dir / "cleanups.json.tmp.linkto");
#endif
  const char* const more[] = {"cleanups.json", "tolvaris-hosts", "removals.json"};
  remove_write_litter(dir.path(), more);
  EXPECT_FALSE(fs::exists(dir / "cleanups.json.tmp.aB3xY9"));
  EXPECT_FALSE(fs::exists(dir / "tolvaris-hosts.tmp.000000"));
  for (const char* f : kept) EXPECT_TRUE(fs::exists(dir / f)) << f;
  EXPECT_TRUE(fs::is_directory(dir / "removals.json.tmp.folder"));
#ifndef _WIN32
  EXPECT_TRUE(fs::is_symlink(dir / "cleanups.json.tmp.linkto"));
#endif
  remove_write_litter(dir / "missing", more);  // a missing folder is no error
}

// mkostemp's names, FIFOs, devices, links and flock: POSIX's (win32/data_files_test.cpp has
// Windows' own).
#ifndef _WIN32
TEST(WriteLitter, ALeftoverOfAReplacingWriteMatchesThePattern) {
  test::TempDir dir;
  ASSERT_TRUE(write_file_atomic(dir / "removals.json", "[]").ok());
  // What a killed write leaves: the same mkostemp name the writer uses.
  std::string tmp = dir / "removals.json.tmp.XXXXXX";
  int fd = ::mkostemp(tmp.data(), 0);
  ASSERT_GE(fd, 0);
  ::close(fd);
  make_old(tmp);
  remove_write_litter(dir.path(), DATA_FILES);
  EXPECT_FALSE(fs::exists(tmp));
  EXPECT_EQ(test::read_text(dir / "removals.json"), "[]");
}

TEST(ReadDataFile, OpensOnlyRegularFiles) {
  test::TempDir dir;
  test::write_text(dir / "ok.json", "[]");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", dir / "device");
  fs::create_symlink(dir / "gone", dir / "dangling");
  fs::create_symlink(dir / "ok.json", dir / "link");
  EXPECT_EQ(read_data_file(dir / "ok.json").value(), std::optional<std::string>("[]"));
  EXPECT_EQ(read_data_file(dir / "link").value(), std::optional<std::string>("[]"));
  EXPECT_EQ(read_data_file(dir / "missing").value(), std::nullopt);
  EXPECT_EQ(read_data_file(dir / "ok.json/below").value(), std::nullopt);
  for (const char* bad : {"folder", "fifo", "device"}) {
    auto r = read_data_file(dir / bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "not a regular file") << bad;
    EXPECT_EQ(read_file(dir / bad), std::nullopt) << bad;
  }
  EXPECT_FALSE(read_data_file(dir / "dangling").ok());
}

// The error log is opened like the other data files: something other than a regular file at
// its place fails at once, never waits (a FIFO without a reader, or with one).
TEST(ErrorLog, OnlyARegularFileIsWrittenAndNothingBlocks) {
  test::FixtureHome home;
  const std::string logs = home.home + "/.tolvaris/logs";
  const std::string log = logs + "/errors.log";
  fs::create_directories(logs);
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  int reader = -1;
  const Case cases[] = {
      {"a FIFO nobody reads", [&] { ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0); }},
      {"a FIFO someone reads",
       [&] {
         ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0);
         reader = ::open(log.c_str(), O_RDONLY | O_NONBLOCK);
         ASSERT_GE(reader, 0);
       }},
      {"a link to a device", [&] { fs::create_symlink("/dev/null", log); }},
      {"a folder", [&] { fs::create_directory(log); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    EXPECT_FALSE(log_error("promise", "boom").ok());
    if (reader >= 0) {
      char buf[16];
      EXPECT_LE(::read(reader, buf, sizeof buf), 0);  // nothing reached the reader
      ::close(reader);
      reader = -1;
    }
    fs::remove(log);
  }
  test::write_text(home.home + "/kept.log", "");
  fs::create_symlink(home.home + "/kept.log", log);
  ASSERT_TRUE(log_error("promise", "boom").ok());
  EXPECT_EQ(test::read_text(home.home + "/kept.log"), "[v1.0.0] [promise] boom\n");
}

// A temporary file that a live writer may hold stays: one written less than a minute ago (its
// writer may not have locked it yet), and one whose writer holds its lock, however old.
TEST(WriteLitter, LeavesWhatALiveWriterMayHold) {
  test::TempDir dir;
  const std::string young = dir / "exclusions.txt.tmp.young1";
  const std::string locked = dir / "removals.json.tmp.locked";
  const std::string stale = dir / "cleanups.json.tmp.stale1";
  for (const auto& f : {young, locked, stale}) test::write_text(f, "half");
  make_old(locked);
  make_old(stale);
  int writer = ::open(locked.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  remove_write_litter(dir.path(), DATA_FILES);
  EXPECT_TRUE(fs::exists(young));
  EXPECT_TRUE(fs::exists(locked));
  EXPECT_FALSE(fs::exists(stale));
  ::close(writer);  // the writer is gone: the next start's sweep takes it
  remove_write_litter(dir.path(), DATA_FILES);
  EXPECT_FALSE(fs::exists(locked));
  EXPECT_TRUE(fs::exists(young));
}
#endif

// The lock is advisory and per open file: a second taker (another thread or process) waits
// until the first lets go. Its folder is made when missing.
TEST(DataFileLock, ASecondTakerWaitsForTheFirst) {
  test::TempDir dir;
  const std::string file = dir / "data/cleanups.json";
  auto first = DataFileLock::take(file);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(fs::is_regular_file(file + ".lock"));
  std::atomic<bool> taken{false};
  std::thread second([&] {
    auto again = DataFileLock::take(file);
    EXPECT_TRUE(again.ok());
    taken = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(taken);
  { auto release = std::move(first).value(); }
  second.join();
  EXPECT_TRUE(taken);

#ifndef _WIN32
  ASSERT_EQ(::mkfifo((dir / "fifo.json.lock").c_str(), 0644), 0);
  auto fifo = DataFileLock::take(dir / "fifo.json");
  ASSERT_FALSE(fifo.ok());
  EXPECT_NE(fifo.error().find("not a regular file"), std::string::npos);
#endif
}
