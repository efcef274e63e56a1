// The data files on Windows: the lock against a second handle, the replacing write's temporary
// file, the renames, the regular-file reads and the error log's append, and the sweep's look.
// (lib/data_dir.cpp above them needs the env module's Win32 side: its tests come with it.) Wine
// makes no links,
// so a link in a file's place is left to the POSIX tests and to the links rule
// (reparse_rules_test).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/data_files.h"
#include "platform/win32/wide.h"
#include "support/fixture.h"

namespace tolvaris {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::write_text;
using namespace std::chrono_literals;

// Whether a second handle on the file, as another program opens it, can lock it now: a lock on
// every byte, which meets ours wherever it lies.
bool lockable(const std::string& path) {
  HANDLE h = ::CreateFileW(win32_path(path).c_str(), GENERIC_READ, SHARE_ALL, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED at{};
  const bool free = ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                                 MAXDWORD, MAXDWORD, &at);
  if (free) ::UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &at);
  ::CloseHandle(h);
  return free;
}

// The file's bytes read through a handle of its own, as another program reads them.
std::optional<std::string> read_through_another_handle(const std::string& path) {
  HANDLE h = ::CreateFileW(win32_path(path).c_str(), GENERIC_READ, SHARE_ALL, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  char buf[256];
  DWORD got = 0;
  const BOOL ok = ::ReadFile(h, buf, sizeof buf, &got, nullptr);
  ::CloseHandle(h);
  if (!ok) return std::nullopt;
  return std::string(buf, got);
}

std::string text_of(DWORD code) { return system_error(static_cast<int>(code)).text(); }

TEST(Win32DataFiles, ALockHeldIsRefusedToASecondHandleAndWaitedForByASecondTaker) {
  test::TempDir s;
  auto made = FileLock::take(s / "x.lock");
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_TRUE(fs::is_regular_file(s / "x.lock"));
  EXPECT_FALSE(lockable(s / "x.lock")) << "another handle is refused while it is held";
  // Advisory: the file's own bytes stay open to other handles.
  write_text(s / "y.lock", "bytes");
  {
    auto y = FileLock::take(s / "y.lock");
    ASSERT_TRUE(y.ok()) << y.error();
    EXPECT_EQ(read_through_another_handle(s / "y.lock"), std::optional<std::string>("bytes"));
  }

  std::atomic<bool> taken{false};
  std::thread second([&] {
    auto again = FileLock::take(s / "x.lock");
    EXPECT_TRUE(again.ok()) << again.error();
    taken = true;
  });
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(taken) << "a second taker waits";
  { FileLock gone = std::move(made).value(); }
  second.join();
  EXPECT_TRUE(taken);
  EXPECT_TRUE(lockable(s / "x.lock")) << "let go at once when destroyed";

  // Only a regular file is locked.
  fs::create_directory(s / "folder.lock");
  auto folder = FileLock::take(s / "folder.lock");
  EXPECT_FALSE(folder.ok());
  auto nowhere = FileLock::take(s / "missing/x.lock");
  ASSERT_FALSE(nowhere.ok());
  EXPECT_EQ(nowhere.error(), text_of(ERROR_PATH_NOT_FOUND));
}

TEST(Win32DataFiles, AReplacementFileIsMadeBesideItsTargetAndLockedUntilClosed) {
  test::TempDir s;
  const std::string prefix = s / "cleanups.json.tmp.";
  auto made = ReplacementFile::create(prefix);
  ASSERT_TRUE(made.ok()) << made.error();
  ReplacementFile tmp = std::move(made).value();
  const std::string path = tmp.path();
  ASSERT_TRUE(path.starts_with(prefix)) << path;
  const std::string tail = path.substr(prefix.size());
  EXPECT_EQ(tail.size(), 6u) << path;
  EXPECT_TRUE(std::all_of(tail.begin(), tail.end(), [](unsigned char c) {
    return std::isalnum(c);
  })) << path;
  // Never an existing file: CREATE_NEW.
  auto other = ReplacementFile::create(prefix);
  ASSERT_TRUE(other.ok());
  EXPECT_NE(other.value().path(), path);

  ASSERT_TRUE(tmp.write("[1,").ok());
  ASSERT_TRUE(tmp.write(std::string("\0]", 2)).ok());
  ASSERT_TRUE(tmp.flush().ok());
  EXPECT_FALSE(lockable(path)) << "held by its writer while open";
  tmp.close();
  EXPECT_TRUE(lockable(path));
  EXPECT_EQ(read_text(path), std::string("[1,\0]", 5));

  write_text(s / "cleanups.json", "old");
  auto over = rename_over(path, s / "cleanups.json");
  ASSERT_TRUE(over.ok()) << over.error();
  EXPECT_EQ(read_text(s / "cleanups.json"), std::string("[1,\0]", 5));
  auto again = rename_over(path, s / "cleanups.json");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), text_of(ERROR_FILE_NOT_FOUND));

  auto nowhere = ReplacementFile::create(s / "missing/x.tmp.");
  ASSERT_FALSE(nowhere.ok());
  EXPECT_EQ(nowhere.error(), text_of(ERROR_PATH_NOT_FOUND));
}

bool under_wine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// A reader of ours shares deletion, and the POSIX-semantics rename replaces a file opened so.
TEST(Win32DataFiles, AFileOurReaderHoldsOpenIsStillReplaced) {
  if (under_wine()) {
    GTEST_SKIP() << "wine has no POSIX-semantics rename (FileRenameInfoEx), and its classic "
                    "rename refuses an open target as Windows before 10 1607 does";
  }
  test::TempDir s;
  write_text(s / "cleanups.json", "old");
  write_text(s / "cleanups.json.tmp.abcdef", "new");
  HANDLE reader = ::CreateFileW(win32_path(s / "cleanups.json").c_str(), GENERIC_READ, SHARE_ALL,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  auto over = rename_over(s / "cleanups.json.tmp.abcdef", s / "cleanups.json");
  ::CloseHandle(reader);
  ASSERT_TRUE(over.ok()) << over.error();
  EXPECT_EQ(read_text(s / "cleanups.json"), "new");
}

TEST(Win32DataFiles, RenameNoReplaceMovesOnlyToAFreeName) {
  test::TempDir s;
  write_text(s / "broken.json", "{");
  write_text(s / "taken", "earlier");
  fs::create_directory(s / "folder");
  for (const char* taken : {"taken", "folder"}) {
    SCOPED_TRACE(taken);
    auto r = rename_no_replace(s / "broken.json", s / taken);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(r.value());
    EXPECT_EQ(read_text(s / "broken.json"), "{");
  }
  EXPECT_EQ(read_text(s / "taken"), "earlier");
  auto moved = rename_no_replace(s / "broken.json", s / "aside");
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_TRUE(moved.value());
  EXPECT_EQ(read_text(s / "aside"), "{");
  EXPECT_FALSE(fs::exists(s / "broken.json"));
  auto gone = rename_no_replace(s / "broken.json", s / "aside2");
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), text_of(ERROR_FILE_NOT_FOUND));

  // Over: the taken name is replaced in one step.
  ASSERT_TRUE(rename_over(s / "aside", s / "taken").ok());
  EXPECT_EQ(read_text(s / "taken"), "{");
  EXPECT_FALSE(fs::exists(s / "aside"));
}

TEST(Win32DataFiles, OnlyRegularFilesAreReadAndAppendedTo) {
  test::TempDir s;
  write_text(s / "file", std::string("a\r\n\0b", 5));
  fs::create_directory(s / "folder");
  EXPECT_EQ(read_regular_file(s / "file").value(),
            std::optional<std::string>(std::string("a\r\n\0b", 5)));
  EXPECT_EQ(read_regular_file(s / "missing").value(), std::nullopt);
  EXPECT_EQ(read_regular_file(s / "missing/below").value(), std::nullopt);
  auto folder = read_regular_file(s / "folder");
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "not a regular file");
  // A device is no regular file, and is never read.
  auto device = read_regular_file("NUL");
  ASSERT_FALSE(device.ok());
  EXPECT_EQ(device.error(), "not a regular file");

  EXPECT_EQ(read_whole_file(s / "file").value(),
            std::optional<std::string>(std::string("a\r\n\0b", 5)));
  EXPECT_EQ(read_whole_file(s / "missing").value(), std::nullopt);
  EXPECT_FALSE(read_whole_file(s / "folder").ok());

  ASSERT_TRUE(append_to_regular_file(s / "errors.log", "one\n").ok());
  ASSERT_TRUE(append_to_regular_file(s / "errors.log", "two\n").ok());
  EXPECT_EQ(read_text(s / "errors.log"), "one\ntwo\n");
  EXPECT_FALSE(append_to_regular_file(s / "folder", "x").ok());
  auto to_device = append_to_regular_file("NUL", "x");
  ASSERT_FALSE(to_device.ok());
  EXPECT_EQ(to_device.error(), "not a regular file");
}

TEST(Win32DataFiles, TheSweepJudgesWhatItOpenedAndRemovesWhileHolding) {
  test::TempDir s;
  write_text(s / "file", "x");
  fs::create_directory(s / "folder");
  auto folder = DataFolder::open(s.path());
  ASSERT_TRUE(folder);
  auto names = folder->names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"file", "folder"}));

  EXPECT_FALSE(folder->hold("missing"));
  auto dir = folder->hold("folder");
  ASSERT_TRUE(dir);
  EXPECT_FALSE(dir->regular());
  auto held = folder->hold("file");
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->regular());
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(::GetFileAttributesExW(win32_path(s / "file").c_str(), GetFileExInfoStandard, &data));
  const auto secs =
      file_time_of((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                   data.ftLastWriteTime.dwLowDateTime)
          .sec;
  EXPECT_EQ(held->modified_secs(), secs);
  EXPECT_TRUE(held->try_lock());
  EXPECT_FALSE(lockable(s / "file"));
  EXPECT_TRUE(folder->still_names("file", *held));
  auto second = folder->hold("file");
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->try_lock()) << "held by the first handle";

  // Another file takes the name: the held one is no longer what the name names. Our handles let
  // it be renamed while held.
  fs::rename(s / "file", s / "judged");
  write_text(s / "file", "new");
  EXPECT_FALSE(folder->still_names("file", *held));
  EXPECT_TRUE(folder->still_names("judged", *held));
  EXPECT_FALSE(folder->still_names("missing", *held));
  // Removed while held open.
  folder->remove("judged");
  second.reset();
  held.reset();
  EXPECT_FALSE(fs::exists(s / "judged"));
  folder->remove("folder");  // not a folder remover: it stays
  dir.reset();
  EXPECT_TRUE(fs::is_directory(s / "folder"));
  EXPECT_TRUE(fs::exists(s / "file"));

  EXPECT_FALSE(DataFolder::open(s / "missing"));
  EXPECT_FALSE(DataFolder::open(s / "file"));
}

}  // namespace
}  // namespace tolvaris
