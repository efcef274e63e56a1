#include "lib/process.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <optional>
#include <string_view>
#include <thread>
#include <unistd.h>

#include "lib/text.h"

extern char** environ;

namespace tolvaris {

namespace {

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

std::string base64(const std::string& bytes) {
  static constexpr char t[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += t[v >> 18];
    out += t[(v >> 12) & 63];
    out += t[(v >> 6) & 63];
    out += t[v & 63];
  }
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += t[v >> 18];
    out += t[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? t[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// UTF-8 to UTF-16LE bytes, as PowerShell's -EncodedCommand expects.
std::string utf16le(const std::string& s) {
  std::string out;
  std::string text = lossy_utf8(s);
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    char32_t cp;
    size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    cp = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += len;
    auto put = [&](char16_t u) {
      out.push_back(static_cast<char>(u & 0xFF));
      out.push_back(static_cast<char>(u >> 8));
    };
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(static_cast<char16_t>(0xD800 + (cp >> 10)));
      put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      put(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Every text handed to a program ends at its first NUL on the way (argv is C strings), so a
// script or value holding one would run cut short: such a run is refused before it starts.
std::optional<std::string> nul_refusal(const std::string& program,
                                       const std::vector<std::string>& args) {
  bool nul = program.find('\0') != std::string::npos;
  for (const auto& a : args) nul = nul || a.find('\0') != std::string::npos;
  if (!nul) return std::nullopt;
  return "Refused to run " + lossy_utf8(program.substr(0, program.find('\0'))) +
         ": a value holds a NUL character.";
}

// Start-Process writes this when the user declines the administrator prompt.
constexpr std::string_view ELEVATION_DECLINED = "The operation was canceled by the user.";

// Error text as PowerShell wraps it to the console's width, put back on one line.
std::string one_line(std::string_view text) {
  std::string out;
  for (char c : text) {
    bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (!blank) {
      out += c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  return out;
}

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

}  // namespace

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args) {
  ProgramRun r;
  if (auto refused = nul_refusal(program, args)) {
    r.start_error = std::move(*refused);
    r.refused = true;
    return r;
  }
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    r.start_error = std::strerror(errno);
    return r;
  }
  Fd out_r(out_pipe[0]), out_w(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    r.start_error = std::strerror(errno);
    return r;
  }
  Fd err_r(err_pipe[0]), err_w(err_pipe[1]);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out_w.fd, 1);
  posix_spawn_file_actions_adddup2(&fa, err_w.fd, 2);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid;
  int rc = ::posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  out_w.reset();
  err_w.reset();
  if (rc != 0) {
    r.start_error = std::strerror(rc);
    return r;
  }
  r.started = true;

  // Read both streams until they end or the program itself has exited: a child it left behind
  // may hold them open for ever, so after the exit only what is already there is read.
  Fd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  std::string out, err;
  pollfd fds[3] = {{out_r.fd, POLLIN, 0}, {err_r.fd, POLLIN, 0}, {exited.fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_streams = 2;
  int status = 0;
  bool reaped = false;
  char buf[65536];
  while (open_streams > 0 && !reaped) {
    // Without a process handle (an old kernel) the exit is looked for every 100 ms instead.
    int rc = ::poll(fds, 3, exited.fd >= 0 ? -1 : 100);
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
    if (open_streams > 0 && (exited.fd < 0 || (fds[2].revents & POLLIN))) {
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
  r.out = lossy_utf8(out);
  r.err = lossy_utf8(err);
  return r;
}

std::string run_capture(const std::string& program, const std::vector<std::string>& args) {
  ProgramRun r = run_program(program, args);
  if (!r.started) return "";
  return r.out + r.err;
}

bool run_succeeds(const std::string& program, const std::vector<std::string>& args) {
  ProgramRun r = run_program(program, args);
  return r.started && r.exit_code == 0;
}

Result<Nothing> start_detached(const std::string& program, const std::vector<std::string>& args) {
  if (auto refused = nul_refusal(program, args)) return Error{std::move(*refused)};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // Its own session, so the program outlives a closing terminal or our process group.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid;
  int rc = ::posix_spawnp(&pid, program.c_str(), &fa, &attr, argv.data(), environ);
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

Result<std::string> run_change(const std::string& program, const std::vector<std::string>& args) {
  ProgramRun r = run_program(program, args);
  if (!r.started) return Error{r.start_error};
  if (r.exit_code != 0) return Error{std::string(trim(r.err))};
  return r.out;
}

std::string run_powershell(const std::string& script) {
  return run_capture("powershell", {"-NoProfile", "-Command", script});
}

Result<std::string> run_powershell_checked(const std::string& script) {
  ProgramRun r = run_program("powershell", {"-NoProfile", "-Command", script});
  if (r.refused) return Error{r.start_error};
  if (!r.started) return std::string();
  return r.out + r.err;
}

std::string elevated_outer_script(const std::string& script) {
  return "$p = Start-Process powershell -Verb RunAs -Wait -PassThru -WindowStyle Hidden "
         "-ArgumentList '-NoProfile','-EncodedCommand','" +
         base64(utf16le(script)) + "'; exit $p.ExitCode";
}

Result<Nothing> run_powershell_elevated(const std::string& script) {
  // Encoded, a NUL would pass unseen to the elevated shell.
  if (auto refused = nul_refusal("powershell", {script})) return Error{std::move(*refused)};
  ProgramRun r =
      run_program("powershell", {"-NoProfile", "-Command", elevated_outer_script(script)});
  if (!r.started) return Error{r.start_error};
  if (r.exit_code != 0) {
    if (one_line(r.err).find(ELEVATION_DECLINED) != std::string::npos) {
      return Error{"Cancelled at the administrator prompt."};
    }
    std::string_view msg = trim(r.err);
    if (msg.empty())
      return Error{"The elevated command failed with exit code " + std::to_string(r.exit_code)};
    return Error{std::string(msg)};
  }
  return Nothing{};
}

}  // namespace tolvaris
