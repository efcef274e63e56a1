#include "platform/process.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/posix/unique_fd.h"

extern char** environ;

namespace tolvaris {

namespace {

// Reads what the pipe holds now, without waiting for more.
void drain_available(int fd, std::string& sink) {
  int avail = 0;
  if (::ioctl(fd, FIONREAD, &avail) != 0 || avail <= 0) return;
  std::size_t at = sink.size();
  sink.resize(at + static_cast<std::size_t>(avail));
  std::size_t got = 0;
  while (got < static_cast<std::size_t>(avail)) {
    ssize_t n = ::read(fd, sink.data() + at + got, static_cast<std::size_t>(avail) - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  sink.resize(at + got);
}

// argv for posix_spawn: pointers into the strings, which outlive the call.
std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

std::string program_location(const std::string& program) { return program; }

SpawnedRun spawn_and_capture(const std::string& program, const std::vector<std::string>& args) {
  SpawnedRun r;
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    r.start_error = std::strerror(errno);
    return r;
  }
  UniqueFd out_r(out_pipe[0]), out_w(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    r.start_error = std::strerror(errno);
    return r;
  }
  UniqueFd err_r(err_pipe[0]), err_w(err_pipe[1]);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out_w.get(), 1);
  posix_spawn_file_actions_adddup2(&fa, err_w.get(), 2);

  const std::string path = program_location(program);
  std::vector<char*> argv = argv_of(program, args);
  pid_t pid;
  int rc = ::posix_spawnp(&pid, path.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  out_w.reset();
  err_w.reset();
  if (rc != 0) {
    r.start_error = std::strerror(rc);
    return r;
  }
  r.started = true;

  UniqueFd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  pollfd fds[3] = {{out_r.get(), POLLIN, 0}, {err_r.get(), POLLIN, 0}, {exited.get(), POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open_streams = 2;
  int status = 0;
  bool reaped = false;
  char buf[65536];
  while (open_streams > 0 && !reaped) {
    // Without a process handle (an old kernel) the exit is looked for every 100 ms instead.
    int rc = ::poll(fds, 3, exited.get() >= 0 ? -1 : 100);
    if (rc < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_streams;
      }
    }
    if (open_streams > 0 && (exited.get() < 0 || (fds[2].revents & POLLIN))) {
      pid_t w = ::waitpid(pid, &status, WNOHANG);
      reaped = w == pid;
    }
  }
  if (reaped) {
    // What the program wrote before it ended is in the pipes already; take that much only.
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd >= 0) drain_available(fds[i].fd, *sinks[i]);
    }
  } else {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

Result<Nothing> spawn_detached(const std::string& program, const std::vector<std::string>& args) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // Its own session, so the program outlives a closing terminal or our process group.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

  const std::string path = program_location(program);
  std::vector<char*> argv = argv_of(program, args);
  pid_t pid;
  int rc = ::posix_spawnp(&pid, path.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return Error{std::strerror(rc)};
  // Nobody waits for the answer; a small thread reaps the child so that it leaves no zombie.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return Nothing{};
}

bool exit_code_is(int exit_code, std::uint32_t windows_code) {
  // A wait status keeps the low 8 bits of what the program exited with; -1 is a signal.
  return exit_code >= 0 && static_cast<std::uint32_t>(exit_code) == (windows_code & 0xFF);
}

}  // namespace tolvaris
