// The floor's look at a path's kind, and the private files it makes for outside programs.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/fixture.h"

using namespace tolvaris;
using namespace tolvaris::test;

TEST(FileKind, LinksAnswerForThemselvesOrTheirTarget) {
  TempDir dir;
  write_text(dir / "file", "x");
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink(dir / "file", dir / "to-file");
  std::filesystem::create_symlink(dir / "folder", dir / "to-folder");
  std::filesystem::create_symlink(dir / "gone", dir / "dangling");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    FileKind followed, unfollowed;
  };
  const Case cases[] = {
      {"file", FileKind::Regular, FileKind::Regular},
      {"folder", FileKind::Folder, FileKind::Folder},
      {"to-file", FileKind::Regular, FileKind::Link},
      {"to-folder", FileKind::Folder, FileKind::Link},
      {"dangling", FileKind::Missing, FileKind::Link},
      {"fifo", FileKind::Other, FileKind::Other},
      {"missing", FileKind::Missing, FileKind::Missing},
      {"file/below", FileKind::Missing, FileKind::Missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file_kind(dir / c.name, true), c.followed);
    EXPECT_EQ(file_kind(dir / c.name, false), c.unfollowed);
  }
}

TEST(PrivateFile, HoldsTheContentForThisUserOnlyAndIsRemovedOnce) {
  TempDir dir;
  auto made = write_private_file(dir.path(), "tolvaris-test-", std::string("a\0b\n", 4));
  ASSERT_TRUE(made.ok()) << made.error();
  const std::string& path = made.value();
  EXPECT_TRUE(path.starts_with(dir / "tolvaris-test-")) << path;
  EXPECT_EQ(path.size(), (dir / "tolvaris-test-").size() + 6);
  EXPECT_EQ(read_text(path), std::string("a\0b\n", 4));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_TRUE(remove_file(path).ok());
  EXPECT_FALSE(present(path));
  EXPECT_TRUE(remove_file(path).ok());  // already gone
}

TEST(PrivateFile, AFolderThatCannotTakeItAnswersTheSystemsText) {
  TempDir dir;
  auto made = write_private_file(dir / "no-such-folder", "tolvaris-test-", "x");
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), "No such file or directory");
  auto removed = remove_file(dir.path());  // a folder is not a file
  ASSERT_FALSE(removed.ok());
  EXPECT_FALSE(removed.error().empty());
}
