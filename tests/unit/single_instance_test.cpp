// One program per user: the first claim of the data folder holds it, a later one brings the
// first forward, and a released or ended holder lets the next start be the first.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "lib/single_instance.h"
#include "support/fixture.h"

using namespace tolvaris;
namespace fs = std::filesystem;

TEST(SingleInstance, ALaterStartAsksTheFirstToShowItsWindow) {
  test::TempDir tmp;
  // The socket's path is too long for an address in the second case.
  for (const std::string& dir : {tmp / "data", tmp / (std::string(120, 'd') + "/data")}) {
    SCOPED_TRACE(dir.size());
    auto first = SingleInstance::claim(dir);
    ASSERT_EQ(first.role(), SingleInstance::Role::First) << first.why();
    std::atomic<int> shown{0};
    first.serve([&] { ++shown; });
    for (int i = 1; i <= 2; ++i) {
      auto later = SingleInstance::claim(dir);
      EXPECT_EQ(later.role(), SingleInstance::Role::Second) << later.why();
      EXPECT_EQ(shown, i);
    }
    first.release();  // as before a relaunch
    auto next = SingleInstance::claim(dir);
    EXPECT_EQ(next.role(), SingleInstance::Role::First) << next.why();
  }
}

TEST(SingleInstance, AHolderThatDoesNotAnswerIsReportedNotJoined) {
  test::TempDir tmp;
  auto first = SingleInstance::claim(tmp / "data");
  ASSERT_EQ(first.role(), SingleInstance::Role::First);
  // Never served: the later start gives up after its patience.
  auto later = SingleInstance::claim(tmp / "data", 300);
  EXPECT_EQ(later.role(), SingleInstance::Role::Unanswered);
  EXPECT_NE(later.why().find("did not answer"), std::string::npos) << later.why();
}

TEST(SingleInstance, AnEndedHolderLeavesTheClaimToTheNextStart) {
  test::TempDir tmp;
  const std::string dir = tmp / "data";
  pid_t pid = ::fork();
  if (pid == 0) {
    auto held = SingleInstance::claim(dir);
    // Ends without releasing, as a killed program does: its socket stays behind.
    ::_exit(held.role() == SingleInstance::Role::First ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(fs::exists(dir + "/instance.sock"));
  auto next = SingleInstance::claim(dir, 300);
  EXPECT_EQ(next.role(), SingleInstance::Role::First) << next.why();
  std::atomic<int> shown{0};
  next.serve([&] { ++shown; });
  EXPECT_EQ(SingleInstance::claim(dir).role(), SingleInstance::Role::Second);
  EXPECT_EQ(shown, 1);
}

TEST(SingleInstance, ALockFileThatIsNoFileLeavesTheProgramAlone) {
  test::TempDir tmp;
  fs::create_directories(tmp / "data/instance.lock");
  auto claim = SingleInstance::claim(tmp / "data");
  EXPECT_EQ(claim.role(), SingleInstance::Role::Alone);
  EXPECT_FALSE(claim.why().empty());
}
