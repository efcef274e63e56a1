// Running a step of a test as another user: a forked child drops to "nobody" (the tests run as
// root, whom no permission stops) and answers through its exit code. The child only makes
// plain system calls and library calls of a process that had one thread when it forked, so
// call it before the test starts threads, or keep the step to raw system calls.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

namespace tolvaris::test {

inline constexpr uid_t OTHER_UID = 65534;  // nobody
inline constexpr gid_t OTHER_GID = 65534;

// Exit code of the child that ran `step` as the other user; NO_OTHER_USER when this process
// cannot become another user.
inline constexpr int NO_OTHER_USER = 77;
inline int as_other_user(const std::function<int()>& step) {
  if (::geteuid() != 0) return NO_OTHER_USER;
  pid_t pid = ::fork();
  if (pid < 0) return NO_OTHER_USER;
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(OTHER_GID, OTHER_GID, OTHER_GID) != 0 ||
        ::setresuid(OTHER_UID, OTHER_UID, OTHER_UID) != 0) {
      ::_exit(NO_OTHER_USER);
    }
    ::_exit(step());
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Lets the other user pass through `dir` (and look up names in it), not list it.
inline void let_others_through(const std::string& dir) {
  namespace fs = std::filesystem;
  fs::permissions(dir, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
}

}  // namespace tolvaris::test

#define SKIP_WITHOUT_OTHER_USER(code)                                                        \
  if ((code) == ::tolvaris::test::NO_OTHER_USER)                                             \
  GTEST_SKIP() << "this process cannot act as another user (it needs to be root); the case " \
                  "is not checked here"
