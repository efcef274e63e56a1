// A step of a test run in a forked child process, for tests where two processes race on the
// same data files; the child answers through its exit code.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace tolvaris::test {

// Runs `work` in a child process; the child's exit code is 0 when `work` answered true.
inline pid_t in_child(const std::function<bool()>& work) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(work() ? 0 : 1);
  return pid;
}

// Waits for the child; its exit code, or -1 when it did not exit normally.
inline int exit_code(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tolvaris::test
