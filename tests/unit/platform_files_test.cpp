// The floor's look at a path's kind, and the private files it makes for outside programs.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "support/fixture.h"
#include "support/system.h"

using namespace tolvaris;
using namespace tolvaris::test;

TEST(FileKind, LinksAnswerForThemselvesOrTheirTarget) {
  TempDir dir;
  write_text(dir / "file", "x");
  std::filesystem::create_directory(native_path(dir / "folder"));
  struct Case {
    const char* name;
    FileKind followed, unfollowed;
  };
  std::vector<Case> cases = {
      {"file", FileKind::Regular, FileKind::Regular},
      {"folder", FileKind::Folder, FileKind::Folder},
      {"missing", FileKind::Missing, FileKind::Missing},
      {"file/below", FileKind::Missing, FileKind::Missing},
  };
  // The links where the system can make them (the kinds of Windows' reparse points are
  // win32/reparse_rules_test.cpp's).
  if (!no_symlinks()) {
    make_symlink(dir / "file", dir / "to-file");
    make_symlink(dir / "folder", dir / "to-folder");
    make_symlink(dir / "gone", dir / "dangling");
    cases.push_back({"to-file", FileKind::Regular, FileKind::Link});
    cases.push_back({"to-folder", FileKind::Folder, FileKind::Link});
    cases.push_back({"dangling", FileKind::Missing, FileKind::Link});
  }
#ifndef _WIN32  // a named pipe in a folder is POSIX's
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  cases.push_back({"fifo", FileKind::Other, FileKind::Other});
#endif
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
#ifndef _WIN32  // Windows keeps it to its owner by its access list, not by mode bits
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
  if (running_under_wine()) {
    GTEST_SKIP() << "wine: the private file's one entry, for OWNER RIGHTS, does not give its "
                    "owner the right to delete it";
  }

  EXPECT_TRUE(remove_file(path).ok());
  EXPECT_FALSE(present(path));
  EXPECT_TRUE(remove_file(path).ok());  // already gone
}

TEST(PrivateFile, AFolderThatCannotTakeItAnswersTheSystemsText) {
  TempDir dir;
  auto made = write_private_file(dir / "no-such-folder", "tolvaris-test-", "x");
  ASSERT_FALSE(made.ok());
#ifdef _WIN32
  // ERROR_PATH_NOT_FOUND's text, in the system's language.
  EXPECT_EQ(made.error(), system_error(3).text());
#else
  EXPECT_EQ(made.error(), "No such file or directory");
#endif
  auto removed = remove_file(dir.path());  // a folder is not a file
  ASSERT_FALSE(removed.ok());
  EXPECT_FALSE(removed.error().empty());
}
