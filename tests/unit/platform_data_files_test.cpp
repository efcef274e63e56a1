// The floor's data-file module: whole-file reads, the lock, the replacing write's temporary
// file, the renames and the folder look of the start-up sweep.
#include "platform/data_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "support/fixture.h"

using namespace tolvaris;
using namespace tolvaris::test;

namespace {

// Whether another open file of the same file can take its exclusive lock now.
bool lockable(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

}  // namespace

TEST(ReplacementFile, IsMadeBesideItsTargetLockedUntilItIsClosed) {
  TempDir dir;
  auto made = ReplacementFile::create(dir / "cleanups.json.tmp.");
  ASSERT_TRUE(made.ok()) << made.error();
  ReplacementFile tmp = std::move(made).value();
  const std::string path = tmp.path();
  ASSERT_TRUE(path.starts_with(dir / "cleanups.json.tmp.")) << path;
  const std::string tail = path.substr((dir / "cleanups.json.tmp.").size());
  EXPECT_EQ(tail.size(), 6u) << path;
  EXPECT_TRUE(std::all_of(tail.begin(), tail.end(), [](unsigned char c) {
    return std::isalnum(c) != 0;
  })) << path;
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  ASSERT_TRUE(tmp.write("[1,").ok());
  ASSERT_TRUE(tmp.write(std::string("\0]", 2)).ok());
  ASSERT_TRUE(tmp.flush().ok());
  EXPECT_FALSE(lockable(path)) << "held by its writer while open";
  tmp.close();
  EXPECT_TRUE(lockable(path));
  EXPECT_EQ(read_text(path), std::string("[1,\0]", 5));

  ASSERT_TRUE(rename_over(path, dir / "cleanups.json").ok());
  EXPECT_EQ(read_text(dir / "cleanups.json"), std::string("[1,\0]", 5));
  auto again = rename_over(path, dir / "cleanups.json");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "No such file or directory");

  auto nowhere = ReplacementFile::create(dir / "missing/x.tmp.");
  ASSERT_FALSE(nowhere.ok());
  EXPECT_EQ(nowhere.error(), "No such file or directory");
}

TEST(RenameNoReplace, MovesOnlyToAFreeName) {
  TempDir dir;
  write_text(dir / "broken.json", "{");
  write_text(dir / "taken", "earlier");
  std::filesystem::create_symlink(dir / "gone", dir / "dangling");
  for (const char* taken : {"taken", "dangling"}) {
    SCOPED_TRACE(taken);
    auto r = rename_no_replace(dir / "broken.json", dir / taken);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(r.value());
    EXPECT_EQ(read_text(dir / "broken.json"), "{");
  }
  EXPECT_EQ(read_text(dir / "taken"), "earlier");
  auto moved = rename_no_replace(dir / "broken.json", dir / "aside");
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_TRUE(moved.value());
  EXPECT_EQ(read_text(dir / "aside"), "{");
  auto gone = rename_no_replace(dir / "broken.json", dir / "aside2");
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), "No such file or directory");
}

// The hosts file is read as it is: only a missing entry counts as none, and anything else that
// fails answers the system's text.
TEST(ReadWholeFile, OnlyAMissingEntryIsNone) {
  TempDir dir;
  write_text(dir / "hosts", std::string("a\r\n\0b", 5));
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink(dir / "hosts", dir / "link");
  EXPECT_EQ(read_whole_file(dir / "hosts").value(),
            std::optional<std::string>(std::string("a\r\n\0b", 5)));
  EXPECT_EQ(read_whole_file(dir / "link").value(),
            std::optional<std::string>(std::string("a\r\n\0b", 5)));
  EXPECT_EQ(read_whole_file(dir / "missing").value(), std::nullopt);
  EXPECT_EQ(read_whole_file(dir / "missing/below").value(), std::nullopt);
  auto below = read_whole_file(dir / "hosts/below");
  ASSERT_FALSE(below.ok());
  EXPECT_EQ(below.error(), "Not a directory");
  auto folder = read_whole_file(dir / "folder");
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Is a directory");
}

TEST(FileLock, ALinkInItsPlaceIsNotFollowed) {
  TempDir dir;
  write_text(dir / "target", "keep");
  std::filesystem::create_symlink(dir / "target", dir / "x.lock");
  auto lock = FileLock::take(dir / "x.lock");
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.error(), "Too many levels of symbolic links");
  EXPECT_TRUE(lockable(dir / "target"));

  auto made = FileLock::take(dir / "y.lock");
  ASSERT_TRUE(made.ok()) << made.error();
  struct stat st;
  ASSERT_EQ(::stat((dir / "y.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(lockable(dir / "y.lock"));
  { FileLock gone = std::move(made).value(); }
  EXPECT_TRUE(lockable(dir / "y.lock"));
}

// What the sweep sees: names, and each entry judged by what was opened, never through a link
// and never waiting on a FIFO.
TEST(DataFolder, ListsNamesAndJudgesWhatItOpened) {
  TempDir dir;
  write_text(dir / "file", "x");
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink(dir / "file", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  auto folder = DataFolder::open(dir.path());
  ASSERT_TRUE(folder);
  auto names = folder->names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"fifo", "file", "folder", "link"}));

  EXPECT_FALSE(folder->hold("link")) << "a link is never held";
  EXPECT_FALSE(folder->hold("missing"));
  for (const char* other : {"fifo", "folder"}) {
    auto held = folder->hold(other);
    ASSERT_TRUE(held) << other;
    EXPECT_FALSE(held->regular()) << other;
  }
  auto held = folder->hold("file");
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->regular());
  struct stat st;
  ASSERT_EQ(::stat((dir / "file").c_str(), &st), 0);
  EXPECT_EQ(held->modified_secs(), static_cast<std::int64_t>(st.st_mtime));
  EXPECT_TRUE(held->try_lock());
  EXPECT_FALSE(lockable(dir / "file"));
  EXPECT_TRUE(folder->still_names("file", *held));

  // Another file takes the name: the held one is no longer what the name names.
  std::filesystem::rename(dir / "file", dir / "judged");
  write_text(dir / "file", "new");
  EXPECT_FALSE(folder->still_names("file", *held));
  EXPECT_FALSE(folder->still_names("missing", *held));
  folder->remove("file");
  EXPECT_FALSE(std::filesystem::exists(dir / "file"));
  folder->remove("folder");  // not a folder remover: it stays
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));

  EXPECT_FALSE(DataFolder::open(dir / "missing"));
  EXPECT_FALSE(DataFolder::open(dir / "judged"));
}
