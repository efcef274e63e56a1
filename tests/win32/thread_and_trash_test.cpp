// A thread with a chosen stack, and the Recycle Bin on Windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "platform/thread.h"
#include "platform/trash.h"
#include "support/fixture.h"
#include "support/system.h"

namespace tolvaris {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Uses about `bytes` of stack, a page at a time.
int deep(std::size_t bytes) {
  volatile char page[4096];
  page[0] = static_cast<char>(bytes);
  if (bytes <= sizeof page) return page[0];
  return deep(bytes - sizeof page) + page[0];
}

TEST(Win32Thread, ADetachedThreadHasTheStackItWasGiven) {
  constexpr std::size_t STACK = std::size_t{16} << 20;
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  ULONG_PTR low = 0, high = 0;
  auto started = start_detached_thread(STACK, [&] {
    ::GetCurrentThreadStackLimits(&low, &high);
    // More than a default stack (1 MiB, the program's 2 MiB) holds.
    volatile int sink = deep(std::size_t{12} << 20);
    (void)sink;
    std::lock_guard lock(m);
    done = true;
    cv.notify_all();
  });
  ASSERT_TRUE(started.ok()) << started.error();
  std::unique_lock lock(m);
  ASSERT_TRUE(cv.wait_for(lock, 60s, [&] { return done; }));
  EXPECT_GE(high - low, STACK);
}

TEST(Win32Trash, AFileGoesToTheRecycleBin) {
  // Wine creates IFileOperation but performs none of its operations (E_NOTIMPL), and its
  // SHFileOperationW deletes for good where the Linux trash folder is missing: nothing there may
  // stand for the Recycle Bin, and no trash test runs against one.
  if (test::running_under_wine()) GTEST_SKIP() << "wine has no Recycle Bin to test against";
  test::TempDir s;
  test::write_text(s / "old.log", "x");
  auto moved = move_path_to_trash(s / "old.log");
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(moved.value(), "") << "Windows reports no location";
  EXPECT_FALSE(fs::exists(s / "old.log"));
}

TEST(Win32Trash, NothingThereIsAFailureAndNothingIsMoved) {
  if (test::running_under_wine()) GTEST_SKIP() << "wine has no Recycle Bin to test against";
  test::TempDir s;
  auto missing = move_path_to_trash(s / "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(missing.error().empty());
}

}  // namespace
}  // namespace tolvaris
