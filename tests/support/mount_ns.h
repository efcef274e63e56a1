// Tests that make mounts run in a private mount namespace: the test starts its own executable
// again, filtered to itself, in a child that first leaves the machine's mount namespace and
// makes every mount in its copy private, so nothing the test mounts is seen outside it or
// outlives it. A re-exec rather than unsharing in place: every thread of the walker pool must
// see the same mounts, and only a fresh process starts with one thread.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/fixture.h"

extern char** environ;

namespace tolvaris::test {

inline constexpr const char* PRIVATE_MOUNTS_VAR = "TOLVARIS_TEST_PRIVATE_MOUNTS";

// True in the child that runs a test in its private mount namespace.
inline bool in_private_mounts() {
  const char* v = std::getenv(PRIVATE_MOUNTS_VAR);
  return v != nullptr && std::strcmp(v, "1") == 0;
}

enum class Rerun { Passed, Failed, Skipped, Unavailable };

// Runs the current test again in a child in a private mount namespace and waits for it; its
// output goes to this test's output.
inline Rerun rerun_in_private_mounts() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  TempDir dir;
  const std::string result = dir.path() + "/result.json";
  std::vector<std::string> args = {"/proc/self/exe",
                                   std::string("--gtest_filter=") + info->test_suite_name() + "." +
                                       info->name(),
                                   "--gtest_output=json:" + result};
  const std::string marker = std::string(PRIVATE_MOUNTS_VAR) + "=";
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, marker.c_str(), marker.size()) != 0) env.emplace_back(*e);
  }
  env.push_back(marker + "1");
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  for (auto& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) return Rerun::Unavailable;
  if (pid == 0) {
    // Only async-signal-safe calls from here on: the parent has other threads.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      ::_exit(77);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(78);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Rerun::Failed;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return Rerun::Unavailable;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Rerun::Failed;
  return read_text(result).find("\"result\": \"SKIPPED\"") != std::string::npos ? Rerun::Skipped
                                                                                : Rerun::Passed;
}

// A bind mount of `from` at `at` for the object's life (detached at the end).
class BindMount {
 public:
  BindMount(const std::string& from, const std::string& at) : at_(at) {
    ok_ = ::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
    err_ = ok_ ? 0 : errno;
  }
  ~BindMount() {
    if (ok_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;
  bool ok() const { return ok_; }
  const char* why() const { return std::strerror(err_); }

 private:
  std::string at_;
  bool ok_ = false;
  int err_ = 0;
};

}  // namespace tolvaris::test

// First statement of a test that mounts: outside, runs the test in a private mount namespace
// and reports how it went there; inside, goes on with the test.
#define RUN_IN_PRIVATE_MOUNTS()                                                          \
  if (!::tolvaris::test::in_private_mounts()) {                                          \
    switch (::tolvaris::test::rerun_in_private_mounts()) {                               \
      case ::tolvaris::test::Rerun::Passed: return;                                      \
      case ::tolvaris::test::Rerun::Skipped:                                             \
        GTEST_SKIP() << "skipped in its private mount namespace (see the output above)"; \
      case ::tolvaris::test::Rerun::Unavailable:                                         \
        GTEST_SKIP() << "this machine cannot make a private mount namespace";            \
      case ::tolvaris::test::Rerun::Failed:                                              \
        FAIL() << "failed in its private mount namespace (see the output above)";        \
    }                                                                                    \
  }

#define BIND_OR_SKIP(mount) \
  if (!(mount).ok()) GTEST_SKIP() << "cannot bind-mount here: " << (mount).why()
