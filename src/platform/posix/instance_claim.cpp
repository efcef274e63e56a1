#include "platform/instance_claim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix/unique_fd.h"

namespace tolvaris {

namespace {

// The claim is the lock on this file, the holder's socket sits beside it.
constexpr const char* LOCK_NAME = "instance.lock";
constexpr const char* SOCKET_NAME = "instance.sock";

using Clock = std::chrono::steady_clock;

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

// Milliseconds from now to `deadline`, rounded up so a wait never ends just short of it; 0
// once it has passed. poll takes no more than an int.
int ms_until(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, 60000));
}

}  // namespace

struct InstanceConnection::Impl {
  UniqueFd fd;
};

struct InstanceWaker::Impl {
  UniqueFd read_end, write_end;
};

struct InstanceEndpoint::Impl {
  int dir_fd = -1;  // non-owning: the claim's, which outlives the endpoint
  UniqueFd listen_fd;

  ~Impl() {
    // Removed while the lock is still ours, so it is never another holder's socket.
    if (listen_fd) ::unlinkat(dir_fd, SOCKET_NAME, 0);
  }
};

struct InstanceClaim::Impl {
  std::string name;     // the lock file's path
  std::string address;  // the holder's socket
  UniqueFd dir_fd;
  UniqueFd lock_fd;  // the claim goes with the last descriptor; closed before the folder's
};

// The connection.

InstanceConnection::InstanceConnection() = default;
InstanceConnection::InstanceConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstanceConnection::InstanceConnection(InstanceConnection&&) noexcept = default;
InstanceConnection& InstanceConnection::operator=(InstanceConnection&&) noexcept = default;
InstanceConnection::~InstanceConnection() = default;

InstanceConnection::operator bool() const { return impl_ && impl_->fd; }
void InstanceConnection::close() { impl_.reset(); }

std::optional<std::string> InstanceConnection::read_available(std::size_t max) {
  std::string got(max, '\0');
  for (;;) {
    ssize_t n = ::recv(impl_->fd.get(), got.data(), max, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return std::string();
      return std::nullopt;
    }
    if (n == 0) return std::nullopt;
    got.resize(static_cast<std::size_t>(n));
    return got;
  }
}

bool InstanceConnection::wait_for_bytes(Clock::time_point deadline) const {
  pollfd p{impl_->fd.get(), POLLIN, 0};
  int ms = ms_until(deadline);
  if (ms == 0) return false;
  return !(::poll(&p, 1, ms) < 0 && errno != EINTR);
}

bool InstanceConnection::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(impl_->fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void InstanceConnection::write_without_waiting(std::string_view bytes) {
  (void)::send(impl_->fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool InstanceConnection::peer_is_same_user() const {
  ucred peer{};
  socklen_t len = sizeof peer;
  return ::getsockopt(impl_->fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 &&
         peer.uid == ::geteuid();
}

// The waker: a pipe whose read end the waits watch.

InstanceWaker::InstanceWaker(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstanceWaker::InstanceWaker(InstanceWaker&&) noexcept = default;
InstanceWaker& InstanceWaker::operator=(InstanceWaker&&) noexcept = default;
InstanceWaker::~InstanceWaker() = default;

Result<InstanceWaker> InstanceWaker::make() {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return Error{std::strerror(errno)};
  auto impl = std::make_unique<Impl>();
  impl->read_end.reset(p[0]);
  impl->write_end.reset(p[1]);
  return InstanceWaker(std::move(impl));
}

void InstanceWaker::wake() {
  char c = 0;
  while (::write(impl_->write_end.get(), &c, 1) < 0 && errno == EINTR) {
  }
}

// The endpoint: the listening socket.

InstanceEndpoint::InstanceEndpoint(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstanceEndpoint::InstanceEndpoint(InstanceEndpoint&&) noexcept = default;
InstanceEndpoint& InstanceEndpoint::operator=(InstanceEndpoint&&) noexcept = default;
InstanceEndpoint::~InstanceEndpoint() = default;

InstanceEndpoint::Ready InstanceEndpoint::wait(
    const InstanceWaker& waker, std::span<const InstanceConnection* const> connections,
    std::optional<Clock::time_point> deadline) const {
  std::vector<pollfd> fds = {{impl_->listen_fd.get(), POLLIN, 0},
                             {waker.impl_->read_end.get(), POLLIN, 0}};
  for (const InstanceConnection* c : connections) fds.push_back({c->impl_->fd.get(), POLLIN, 0});
  Ready ready;
  ready.has_bytes.assign(connections.size(), false);
  if (::poll(fds.data(), fds.size(), deadline ? ms_until(*deadline) : -1) < 0) {
    ready.failed = errno != EINTR;  // interrupted: nothing is ready, wait again
    return ready;
  }
  ready.woken = fds[1].revents != 0;
  ready.incoming = (fds[0].revents & POLLIN) != 0;
  for (std::size_t i = 0; i < connections.size(); ++i) ready.has_bytes[i] = fds[i + 2].revents != 0;
  return ready;
}

InstanceConnection InstanceEndpoint::accept() {
  for (;;) {
    int conn = ::accept4(impl_->listen_fd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (conn < 0) {
      if (errno == EINTR) continue;
      return {};
    }
    auto impl = std::make_unique<InstanceConnection::Impl>();
    impl->fd.reset(conn);
    return InstanceConnection(std::move(impl));
  }
}

// The claim: the lock on the file in the data folder.

InstanceClaim::InstanceClaim(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstanceClaim::InstanceClaim(InstanceClaim&&) noexcept = default;
InstanceClaim& InstanceClaim::operator=(InstanceClaim&&) noexcept = default;
InstanceClaim::~InstanceClaim() = default;

Result<InstanceClaim> InstanceClaim::open(const std::string& dir) {
  auto impl = std::make_unique<Impl>();
  impl->name = dir + "/" + LOCK_NAME;
  impl->dir_fd.reset(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!impl->dir_fd) return Error{"cannot open " + dir + ": " + std::strerror(errno)};
  impl->lock_fd.reset(::openat(impl->dir_fd.get(), LOCK_NAME,
                               O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                               0600));
  struct stat st;
  if (!impl->lock_fd || ::fstat(impl->lock_fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return Error{"cannot open " + impl->name};
  }
  impl->address = socket_address(dir, impl->dir_fd.get());
  return InstanceClaim(std::move(impl));
}

const std::string& InstanceClaim::name() const { return impl_->name; }

Result<InstanceClaim::Take> InstanceClaim::take() {
  if (::flock(impl_->lock_fd.get(), LOCK_EX | LOCK_NB) == 0) return Take::Taken;
  // Interrupted: as if held, so the caller asks the holder and tries again.
  if (errno == EWOULDBLOCK || errno == EINTR) return Take::HeldElsewhere;
  return Error{std::strerror(errno)};
}

Result<InstanceEndpoint> InstanceClaim::listen(int backlog) {
  const int dir_fd = impl_->dir_fd.get();
  // Takes the socket over: any earlier one is a leftover, since the lock is ours.
  ::unlinkat(dir_fd, SOCKET_NAME, 0);
  // Non-blocking: the server takes every waiting connection, then goes back to waiting.
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  sockaddr_un a = unix_address(impl_->address);
  if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::fchmodat(dir_fd, SOCKET_NAME, 0600, 0) != 0 || ::listen(fd.get(), backlog) != 0) {
    return Error{std::strerror(errno)};
  }
  auto impl = std::make_unique<InstanceEndpoint::Impl>();
  impl->dir_fd = dir_fd;
  impl->listen_fd = std::move(fd);
  return InstanceEndpoint(std::move(impl));
}

InstanceConnection InstanceClaim::connect_to_holder(long wait_ms) const {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return {};
  sockaddr_un a = unix_address(impl_->address);
  // Bounds the connection too, should the holder's queue be full.
  set_timeouts(fd.get(), wait_ms);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return {};
  auto impl = std::make_unique<InstanceConnection::Impl>();
  impl->fd = std::move(fd);
  return InstanceConnection(std::move(impl));
}

}  // namespace tolvaris
