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

// One line of at most 64 bytes, its line feed included; "" on a timeout, an error or the end.
std::string read_line(int fd) {
  std::string line;
  char c;
  while (line.size() < 64) {
    ssize_t n = ::recv(fd, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "";
    line.push_back(c);
    if (c == '\n') return line;
  }
  return "";
}

// As a later start: asks the holder to show its window, waiting up to `wait_ms` for its
// answer; true once it said it did.
bool ask_to_show(const std::string& address, long wait_ms) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un a = unix_address(address);
  bool shown = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    // The holder answers once its window exists, which takes a moment at its own start.
    set_timeouts(fd, std::max(wait_ms, 1L));
    shown = send_all(fd, SHOW_REQUEST) && read_line(fd) == SHOWN_REPLY;
  }
  ::close(fd);
  return shown;
}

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
    listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a = unix_address(address);
    if (listen_fd < 0 || ::bind(listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::fchmodat(dir_fd, SOCKET_NAME, 0600, 0) != 0 || ::listen(listen_fd, 8) != 0) {
      why = std::string("cannot listen for a later start: ") + std::strerror(errno);
      close_fd(listen_fd);
      return false;
    }
    return true;
  }

  void answer(int conn, const std::function<void()>& on_show) {
    ucred peer{};
    socklen_t len = sizeof peer;
    // Only a start by the same user may ask.
    if (::getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::geteuid()) {
      return;
    }
    set_timeouts(conn, 2000);
    if (read_line(conn) != SHOW_REQUEST) return;
    on_show();
    (void)send_all(conn, SHOWN_REPLY);
  }

  void serve_loop(const std::function<void()>& on_show) {
    for (;;) {
      pollfd fds[2] = {{listen_fd, POLLIN, 0}, {stop_r, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if (!(fds[0].revents & POLLIN)) continue;
      int conn = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) continue;
      answer(conn, on_show);
      ::close(conn);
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
