// The descriptor owner closes each descriptor exactly once, whatever moves it went through.
#include "platform/posix/unique_fd.h"

#include <gtest/gtest.h>
#include <fcntl.h>

#include <utility>

using namespace tolvaris;

namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int open_null() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

}  // namespace

TEST(UniqueFd, MovesLeaveTheSourceEmptyAndCloseWhatTheTargetHeld) {
  const int a = open_null(), b = open_null();
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  {
    UniqueFd first(a);
    UniqueFd moved(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(moved.get(), a);

    UniqueFd target(b);
    target = std::move(moved);
    EXPECT_FALSE(moved);
    EXPECT_EQ(target.get(), a);
    EXPECT_FALSE(is_open(b));  // the target's own descriptor went with the assignment
    EXPECT_TRUE(is_open(a));

    UniqueFd& self = target;
    target = std::move(self);
    EXPECT_EQ(target.get(), a);
    EXPECT_TRUE(is_open(a));
  }
  EXPECT_FALSE(is_open(a));
}

TEST(UniqueFd, ResetClosesAndEmptyHoldsNothing) {
  UniqueFd none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.get(), -1);
  const int a = open_null();
  UniqueFd held(a);
  held.reset();
  EXPECT_FALSE(held);
  EXPECT_FALSE(is_open(a));
}
