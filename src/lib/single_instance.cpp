#include "lib/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "lib/unique_fd.h"

namespace tolvaris {

namespace {

constexpr const char* LOCK_NAME = "instance.lock";
constexpr const char* SOCKET_NAME = "instance.sock";
constexpr std::string_view SHOW_REQUEST = "show\n";
constexpr std::string_view SHOWN_REPLY = "ok\n";

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The socket's address. A path too long for an address goes through this process's handle on
// the folder instead (Linux resolves /proc/self/fd/N as that folder).
std::string socket_address(const std::string& dir, int dir_fd) {
  std::string path = dir + "/" + SOCKET_NAME;
  if (path.size() < sizeof(sockaddr_un{}.sun_path)) return path;
  return "/proc/self/fd/" + std::to_string(dir_fd) + "/" + SOCKET_NAME;
}

sockaddr_un unix_address(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.c_str(), std::min(path.size(), sizeof a.sun_path - 1));
  return a;
}

// Time for a later start's whole request, from its connection; a start sends it at once.
constexpr auto REQUEST_DEADLINE = std::chrono::milliseconds(2000);
// Requests read at once; when more connect, the one that has waited longest gives way.
constexpr std::size_t MAX_PENDING = 32;
// A request or reply is one short line: "show\n", "ok\n".
constexpr std::size_t MAX_LINE = 64;

using Clock = std::chrono::steady_clock;

void set_timeouts(int fd, long ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool send_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Milliseconds from now to `deadline`, rounded up so a wait never ends just short of it; 0
// once it has passed.
int ms_until(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, 60000));
}

// Reads into `got` what has arrived, up to MAX_LINE bytes in all; false at the end, on an
// error or past the limit without a line feed. Never waits.
bool take_available(int fd, std::string& got) {
  char buf[MAX_LINE];
  for (;;) {
    ssize_t n = ::recv(fd, buf, MAX_LINE - got.size(), MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    if (n == 0) return false;
    got.append(buf, static_cast<std::size_t>(n));
    if (got.find('\n') != std::string::npos) return true;
    if (got.size() >= MAX_LINE) return false;
  }
}

// The first line of `got`, its line feed included; "" while none is complete.
std::string_view first_line(std::string_view got) {
  auto end = got.find('\n');
  return end == std::string_view::npos ? std::string_view() : got.substr(0, end + 1);
}

// One line before `deadline`, however it is split; "" on a timeout, an error or the end.
std::string read_line(int fd, Clock::time_point deadline) {
  std::string got;
  for (;;) {
    if (!take_available(fd, got)) return "";
    if (auto line = first_line(got); !line.empty()) return std::string(line);
    pollfd p{fd, POLLIN, 0};
    int ms = ms_until(deadline);
    if (ms == 0) return "";
    if (::poll(&p, 1, ms) < 0 && errno != EINTR) return "";
  }
}

// As a later start: asks the holder to show its window, waiting up to `wait_ms` in all for
// its answer; true once it said it did.
bool ask_to_show(const std::string& address, long wait_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(wait_ms, 1L));
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un a = unix_address(address);
  // Bounds the connection too, should the holder's queue be full.
  set_timeouts(fd, std::max(wait_ms, 1L));
  bool shown = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    // The holder answers once its window exists, which takes a moment at its own start.
    shown = send_all(fd, SHOW_REQUEST) && read_line(fd, deadline) == SHOWN_REPLY;
  }
  ::close(fd);
  return shown;
}

// A later start's connection while its request is read.
struct Pending {
  UniqueFd fd;
  Clock::time_point deadline;
  std::string got;
};

}  // namespace

struct SingleInstance::State {
  Role role = Role::Alone;
  std::string why;
  int lock_fd = -1;
  int dir_fd = -1;
  int listen_fd = -1;
  int stop_r = -1, stop_w = -1;
  std::thread server;

  ~State() { stop(); }

  // Takes the socket over: any earlier one is a leftover, since the lock is ours.
  bool listen_here(const std::string& address) {
    ::unlinkat(dir_fd, SOCKET_NAME, 0);
    // Non-blocking: the server takes every waiting connection, then goes back to polling.
    listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un a = unix_address(address);
    if (listen_fd < 0 || ::bind(listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::fchmodat(dir_fd, SOCKET_NAME, 0600, 0) != 0 || ::listen(listen_fd, 64) != 0) {
      why = std::string("cannot listen for a later start: ") + std::strerror(errno);
      close_fd(listen_fd);
      return false;
    }
    return true;
  }

  // Only a start by the same user may ask.
  static bool same_user(int conn) {
    ucred peer{};
    socklen_t len = sizeof peer;
    return ::getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == ::geteuid();
  }

  // Reads what arrived on one connection; true once it is done with (answered or refused).
  static bool answer(Pending& p, const std::function<void()>& on_show) {
    if (!take_available(p.fd.get(), p.got)) return true;
    std::string_view line = first_line(p.got);
    if (line.empty()) return false;
    if (line == SHOW_REQUEST) {
      on_show();
      // A few bytes into an empty buffer: never waits.
      (void)::send(p.fd.get(), SHOWN_REPLY.data(), SHOWN_REPLY.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    return true;
  }

  // Answers every connection at once, each within its own deadline for the whole request, so
  // a client that sends slowly or nothing holds up no other.
  void serve_loop(const std::function<void()>& on_show) {
    std::vector<Pending> pending;
    for (;;) {
      const auto now = Clock::now();
      std::erase_if(pending, [&](const Pending& p) { return p.deadline <= now; });
      std::vector<pollfd> fds = {{listen_fd, POLLIN, 0}, {stop_r, POLLIN, 0}};
      int wait = -1;
      for (const Pending& p : pending) {
        fds.push_back({p.fd.get(), POLLIN, 0});
        int ms = ms_until(p.deadline);
        wait = wait < 0 ? ms : std::min(wait, ms);
      }
      if (::poll(fds.data(), fds.size(), wait) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents != 0) break;
      for (std::size_t i = 0; i < pending.size(); ++i) {
        if (fds[i + 2].revents != 0 && answer(pending[i], on_show)) pending[i].fd.reset();
      }
      std::erase_if(pending, [](const Pending& p) { return !p.fd; });
      if (!(fds[0].revents & POLLIN)) continue;
      for (;;) {
        int conn = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (conn < 0) {
          if (errno == EINTR) continue;
          break;
        }
        if (!same_user(conn)) {
          ::close(conn);
          continue;
        }
        if (pending.size() >= MAX_PENDING) pending.erase(pending.begin());
        pending.push_back({UniqueFd(conn), Clock::now() + REQUEST_DEADLINE, {}});
      }
    }
  }

  void stop() {
    if (server.joinable()) {
      char c = 0;
      while (::write(stop_w, &c, 1) < 0 && errno == EINTR) {
      }
      server.join();
    }
    close_fd(stop_r);
    close_fd(stop_w);
    // Removed while the lock is still ours, so it is never another holder's socket.
    if (listen_fd >= 0) ::unlinkat(dir_fd, SOCKET_NAME, 0);
    close_fd(listen_fd);
    close_fd(lock_fd);  // the claim goes with the last descriptor
    close_fd(dir_fd);
  }
};

SingleInstance::SingleInstance(std::unique_ptr<State> s) : s_(std::move(s)) {}
SingleInstance::SingleInstance(SingleInstance&&) noexcept = default;
SingleInstance& SingleInstance::operator=(SingleInstance&&) noexcept = default;
SingleInstance::~SingleInstance() = default;

SingleInstance SingleInstance::claim(const std::string& dir, int patience_ms) {
  auto s = std::make_unique<State>();
  auto alone = [&](std::string why) {
    s->stop();
    s->role = Role::Alone;
    s->why = std::move(why);
    return SingleInstance(std::move(s));
  };
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return alone("cannot make " + dir + ": " + ec.message());
  s->dir_fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (s->dir_fd < 0) return alone("cannot open " + dir + ": " + std::strerror(errno));
  s->lock_fd = ::openat(s->dir_fd, LOCK_NAME,
                        O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  struct stat st;
  if (s->lock_fd < 0 || ::fstat(s->lock_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return alone("cannot open " + dir + "/" + LOCK_NAME);
  }
  const std::string address = socket_address(dir, s->dir_fd);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
  for (;;) {
    if (::flock(s->lock_fd, LOCK_EX | LOCK_NB) == 0) {
      s->role = Role::First;
      s->listen_here(address);  // without it the program still runs, only unreachable
      return SingleInstance(std::move(s));
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return alone(std::string("cannot lock: ") + std::strerror(errno));
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (ask_to_show(address, std::min<long>(5000, left))) {
      s->role = Role::Second;
      return SingleInstance(std::move(s));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      auto out = alone("another start holds " + dir + "/" + LOCK_NAME + " but did not answer");
      out.s_->role = Role::Unanswered;
      return out;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

SingleInstance::Role SingleInstance::role() const { return s_->role; }
const std::string& SingleInstance::why() const { return s_->why; }

void SingleInstance::serve(std::function<void()> on_show) {
  if (s_->role != Role::First || s_->listen_fd < 0 || s_->server.joinable()) return;
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return;
  s_->stop_r = p[0];
  s_->stop_w = p[1];
  s_->server = std::thread([st = s_.get(), fn = std::move(on_show)] { st->serve_loop(fn); });
}

void SingleInstance::release() {
  s_->stop();
  s_->role = Role::Alone;
  s_->why = "released";
}

}  // namespace tolvaris
