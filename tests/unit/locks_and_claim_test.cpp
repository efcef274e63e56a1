// The locks around the data files and the one-program claim: an exclusion removal that holds
// the list's lock throughout, a replacing write's temporary file that the start-up sweep
// leaves while its writer holds it, a sweep that removes only the file it judged, a claim
// given up only once its socket is gone, and a socket that answers no other user.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <set>

#include "cleanup/exclusions.h"
#include "lib/data_dir.h"
#include "lib/single_instance.h"
#include "support/child_process.h"
#include "support/fixture.h"
#include "support/other_user.h"

using namespace tolvaris;
using test::exit_code;
using test::in_child;
namespace fs = std::filesystem;

namespace {

// Last written two minutes ago, as litter of a run that ended earlier.
void make_old(const std::string& path) {
  timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 120, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

}  // namespace

// One process adds entries while another removes others: neither change is lost, which needs
// each of them to hold the list's lock from its read to its write.
TEST(ExclusionWriters, AnAdditionAndARemovalInTwoProcessesLoseNothing) {
  test::FixtureHome h;
  constexpr int N = 150;
  Exclusions old;
  for (int i = 0; i < N; ++i) old.push_back("/old/" + std::to_string(i));
  ASSERT_TRUE(save_exclusions(old).ok());
  pid_t adder = in_child([] {
    bool ok = true;
    for (int i = 0; i < N; ++i) ok = add_exclusion("/new/" + std::to_string(i)).ok() && ok;
    return ok;
  });
  pid_t remover = in_child([] {
    bool ok = true;
    for (int i = 0; i < N; ++i) ok = remove_exclusion("/old/" + std::to_string(i)).ok() && ok;
    return ok;
  });
  EXPECT_EQ(exit_code(adder), 0);
  EXPECT_EQ(exit_code(remover), 0);
  auto now = get_exclusions();
  ASSERT_TRUE(now.ok());
  std::set<std::string> want;
  for (int i = 0; i < N; ++i) want.insert("/new/" + std::to_string(i));
  EXPECT_EQ(std::set<std::string>(now.value().begin(), now.value().end()), want);
  EXPECT_EQ(now.value().size(), static_cast<std::size_t>(N));
}

// A writer holds its temporary file locked until it is renamed, so a sweep meanwhile leaves it
// however old it looks.
TEST(WriteFileAtomic, ASweepWhileTheWriterHoldsItsTemporaryFileLeavesIt) {
  test::TempDir dir;
  const std::string file = dir / "cleanups.json";
  bool swept = false, kept = false;
  DataFileHooks hooks;
  hooks.before_rename = [&](const std::string& tmp) {
    make_old(tmp);
    remove_write_litter(dir.path(), DATA_FILES);
    swept = true;
    kept = fs::exists(tmp);
  };
  EXPECT_TRUE(write_file_atomic_with(file, "[1]", hooks).ok());
  EXPECT_TRUE(swept);
  EXPECT_TRUE(kept);
  EXPECT_EQ(test::read_text(file), "[1]");
}

// Between judging a leftover stale and removing it, another file may take its name (a new
// writer's): the sweep removes only the file it judged.
TEST(WriteLitter, RemovesOnlyTheFileItJudged) {
  test::TempDir dir;
  const std::string stale = dir / "removals.json.tmp.stale1";
  test::write_text(stale, "half");
  make_old(stale);
  int writer = -1;
  DataFileHooks hooks;
  hooks.after_judged = [&](const std::string& path) {
    ASSERT_EQ(path, stale);
    fs::rename(path, dir / "judged");
    test::write_text(path, "live");
    writer = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  };
  remove_write_litter_with(dir.path(), DATA_FILES, hooks);
  ASSERT_GE(writer, 0) << "the leftover was not judged stale";
  EXPECT_EQ(test::read_text(stale), "live");
  ::close(writer);
}

// The socket is removed while the claim is still held, so it is never removed from under the
// next holder, which binds its own at the same place as soon as it has the claim. The order is
// read from the folder's events: the socket's removal, then the last close of the lock file.
TEST(SingleInstance, GivesTheClaimUpOnlyOnceItsSocketIsGone) {
  for (bool by_release : {true, false}) {
    SCOPED_TRACE(by_release ? "released" : "destroyed");
    test::TempDir base;
    const std::string dir = base / "data";
    std::optional<SingleInstance> first(SingleInstance::claim(dir, 100));
    ASSERT_EQ(first->role(), SingleInstance::Role::First);
    ASSERT_TRUE(fs::exists(dir + "/instance.sock"));
    int in = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(in, 0);
    ASSERT_GE(::inotify_add_watch(in, dir.c_str(), IN_DELETE | IN_CLOSE_WRITE), 0);
    if (by_release) {
      first->release();
    } else {
      first.reset();
    }
    std::vector<std::string> seen;
    alignas(inotify_event) char buf[4096];
    ssize_t n;
    while ((n = ::read(in, buf, sizeof buf)) > 0) {
      for (char* p = buf; p < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        const std::string name = e->len ? e->name : "";
        if ((e->mask & IN_DELETE) && name == "instance.sock") seen.push_back("socket removed");
        if ((e->mask & IN_CLOSE_WRITE) && name == "instance.lock") seen.push_back("claim given up");
        p += sizeof(inotify_event) + e->len;
      }
    }
    ::close(in);
    EXPECT_EQ(seen, (std::vector<std::string>{"socket removed", "claim given up"}));
  }
}

// Only a start by the same user may ask the holder to show its window: a request from another
// user that reaches the socket (here it is opened to everyone) is neither acted on nor answered.
TEST(SingleInstance, ARequestFromAnotherUserIsNotAnswered) {
  test::TempDir base;
  const std::string dir = base / "data";
  auto first = SingleInstance::claim(dir, 100);
  ASSERT_EQ(first.role(), SingleInstance::Role::First);
  std::atomic<int> shown{0};
  const std::string sock = dir + "/instance.sock";
  test::let_others_through(base.path());
  test::let_others_through(dir);
  fs::permissions(sock, fs::perms::all);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock.c_str(), sock.size());
  first.serve([&] { ++shown; });
  // Plain system calls only: the serving thread runs beside the fork.
  enum { NotAnswered = 0, Answered = 1, NoConnection = 2 };
  const int code = test::as_other_user([&] {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      return static_cast<int>(NoConnection);
    }
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::send(fd, "show\n", 5, MSG_NOSIGNAL) != 5) return static_cast<int>(NotAnswered);
    char reply[8];
    return static_cast<int>(::recv(fd, reply, sizeof reply, 0) > 0 ? Answered : NotAnswered);
  });
  SKIP_WITHOUT_OTHER_USER(code);
  EXPECT_EQ(code, NotAnswered) << "2: could not reach the socket as the other user";
  EXPECT_EQ(shown, 0);
  first.release();
}
