#include "lib/process.h"

#include <cerrno>
#include <cstdint>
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

#include "lib/sha256.h"
#include "lib/text.h"
#include "lib/unique_fd.h"
#include "platform/env.h"

extern char** environ;

namespace tolvaris {

namespace {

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

// Windows' code for a cancelled operation: the outer script exits with it when the
// administrator prompt was declined.
constexpr std::uint32_t ERROR_CANCELLED = 1223;

// Longest command line Windows starts a program with (CreateProcess counts UTF-16 units).
constexpr std::size_t COMMAND_LINE_LIMIT = 32767;
// Room for the full path Windows puts in front of the arguments.
constexpr std::size_t PROGRAM_PATH_ROOM = 300;

// A "powershell" "-NoProfile" "-Command" script run: its script goes first with UTF-8 output,
// since Windows PowerShell 5.1 writes redirected output in the console's OEM code page.
bool is_powershell_command(const std::string& program, const std::vector<std::string>& args) {
  return program == "powershell" && args.size() == 3 && args[0] == "-NoProfile" &&
         args[1] == "-Command";
}

// UTF-16 units of a text once it is UTF-8 decoded (invalid bytes count one each).
std::size_t utf16_units(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;  // a lead or single byte
    if ((c & 0xF8) == 0xF0) ++n;  // four-byte sequences become surrogate pairs
  }
  return n;
}

// Length of the Windows command line the C run time's quoting builds for these arguments.
std::size_t command_line_units(const std::string& program, const std::vector<std::string>& args) {
  std::size_t n = PROGRAM_PATH_ROOM + utf16_units(program);
  for (const auto& a : args) {
    n += 1 + utf16_units(a);
    if (a.empty() || a.find_first_of(" \t\"") != std::string::npos) {
      n += 2;
      for (char c : a) n += c == '"' || c == '\\' ? 1 : 0;  // at most one escape each
    }
  }
  return n;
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

ProgramRun run_program(const std::string& program, const std::vector<std::string>& given) {
  ProgramRun r;
  std::vector<std::string> args = given;
  if (is_powershell_command(program, args)) args[2] = powershell_script_as_run(args[2]);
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
  UniqueFd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  std::string out, err;
  pollfd fds[3] = {{out_r.get(), POLLIN, 0}, {err_r.get(), POLLIN, 0}, {exited.get(), POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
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

std::string powershell_script_as_run(const std::string& script) {
  if (script.starts_with(POWERSHELL_UTF8_OUTPUT)) return script;
  return POWERSHELL_UTF8_OUTPUT + script;
}

bool exit_code_is(int exit_code, std::uint32_t windows_code) {
#ifdef _WIN32
  return static_cast<std::uint32_t>(exit_code) == windows_code;
#else
  // A wait status keeps the low 8 bits of what the program exited with; -1 is a signal.
  return exit_code >= 0 && static_cast<std::uint32_t>(exit_code) == (windows_code & 0xFF);
#endif
}

std::string elevated_outer_script(const std::string& script) {
  // A declined prompt fails the Start-Process statement but not the script, which would go on
  // to exit $null, that is 0; the catch makes it exit with the code for a cancelled operation.
  // PowerShell itself is always there to start, so a failed start is the prompt declined (or
  // elevation refused by policy).
  return "try { $p = Start-Process powershell -Verb RunAs -Wait -PassThru -WindowStyle Hidden "
         "-ArgumentList '-NoProfile','-EncodedCommand','" +
         base64(utf16le(script)) + "' } catch { exit " + std::to_string(ERROR_CANCELLED) +
         " }; exit $p.ExitCode";
}

std::string elevated_checked_read(const std::string& path, const std::string& sha256,
                                  std::string_view changed) {
  // Read once and checked: what the rest of the script uses is $b, never the file again.
  return "$b = [IO.File]::ReadAllBytes('" + ps_quote(path) +
         "'); $h = -join ([Security.Cryptography.SHA256]::Create().ComputeHash($b) | "
         "ForEach-Object { $_.ToString('x2') }); if ($h -ne '" +
         sha256 + "') { [Console]::Error.WriteLine('" + ps_quote(changed) + "'); exit 1 }; ";
}

std::string elevated_file_loader(const std::string& path, const std::string& sha256) {
  // Run from memory: what runs is exactly what we wrote.
  return elevated_checked_read(path, sha256, "The elevated script was changed before it ran.") +
         "& ([ScriptBlock]::Create([Text.UTF8Encoding]::new($false).GetString($b)))";
}

bool fits_command_line(const std::string& program, const std::vector<std::string>& args) {
  return command_line_units(program, args) <= COMMAND_LINE_LIMIT;
}

namespace {

// The script in a file of our own in the user's temporary folder, for one too long to travel on
// a command line; the caller removes it.
Result<std::string> write_private_script(const std::string& script) {
  auto temp = temp_dir();
  if (!temp) return Error{"Temporary folder not found."};
  std::string path = *temp + "/tolvaris-elevated-XXXXXX";
  int fd = ::mkstemp(path.data());  // 0600: only this user reads or changes it
  if (fd < 0) return Error{std::strerror(errno)};
  std::size_t done = 0;
  while (done < script.size()) {
    ssize_t n = ::write(fd, script.data() + done, script.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(path.c_str());
      return Error{why};
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    ::unlink(path.c_str());
    return Error{std::strerror(errno)};
  }
  return path;
}

}  // namespace

Result<Nothing> run_powershell_elevated(const std::string& script) {
  // Encoded, a NUL would pass unseen to the elevated shell.
  if (auto refused = nul_refusal("powershell", {script})) return Error{std::move(*refused)};
  std::vector<std::string> args = {"-NoProfile", "-Command",
                                   powershell_script_as_run(elevated_outer_script(script))};
  std::optional<std::string> file;
  if (!fits_command_line("powershell", args)) {
    auto written = write_private_script(script);
    if (!written) return Error{"Could not write the elevated script: " + written.error()};
    file = written.value();
    args[2] = powershell_script_as_run(
        elevated_outer_script(elevated_file_loader(*file, sha256_hex(script))));
  }
  ProgramRun r = run_program("powershell", args);
  if (file) ::unlink(file->c_str());
  if (!r.started) return Error{r.start_error};
  if (r.exit_code != 0) {
    if (exit_code_is(r.exit_code, ERROR_CANCELLED)) {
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
