// The system's side of the one-program-per-user claim: a per-user claim of the data folder that
// one process holds at a time, and a channel to its holder that only the same user reaches. What
// is said over it, how long each step may take and how many are heard at once are decided above
// (lib/single_instance.h). Here a locked file and a Unix socket beside it in the data folder; on
// Windows a named mutex and a named pipe that only the same user may open.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tolvaris {

// One connection between a later start and the holder, at either end; closed when destroyed.
// An empty one (default, or a failed connect or accept) holds no connection.
class InstanceConnection {
 public:
  InstanceConnection();
  InstanceConnection(InstanceConnection&&) noexcept;
  InstanceConnection& operator=(InstanceConnection&&) noexcept;
  ~InstanceConnection();

  explicit operator bool() const;
  void close();

  // What has arrived, at most `max` bytes (`max` > 0), never waiting: "" when nothing has yet,
  // nullopt once the other end has closed, or on an error.
  std::optional<std::string> read_available(std::size_t max);
  // Waits until bytes arrive, the other end closes or `deadline` passes, then true: look at what
  // arrived. False, without waiting, once `deadline` has passed, or when the wait failed.
  bool wait_for_bytes(std::chrono::steady_clock::time_point deadline) const;
  // Writes all of `bytes`, each wait bounded as InstanceClaim::connect_to_holder says; false when
  // they did not all go.
  bool write_all(std::string_view bytes);
  // Writes what goes without waiting (a short reply into an empty buffer); nothing is reported.
  void write_without_waiting(std::string_view bytes);
  // Whether the process at the other end runs as this process's user.
  bool peer_is_same_user() const;

  struct Impl;  // the system's own, in its implementation

 private:
  friend class InstanceClaim;
  friend class InstanceEndpoint;
  explicit InstanceConnection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Ends the wait of a thread serving later starts, from another thread.
class InstanceWaker {
 public:
  // The system's text when it cannot be made.
  static Result<InstanceWaker> make();
  InstanceWaker(InstanceWaker&&) noexcept;
  InstanceWaker& operator=(InstanceWaker&&) noexcept;
  ~InstanceWaker();

  // Every wait given this waker returns at once, woken, from now on.
  void wake();

  struct Impl;

 private:
  friend class InstanceEndpoint;
  explicit InstanceWaker(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Where the holder hears later starts; gone when destroyed, which must come before the end of the
// claim it was made from, so that it is never taken from under the next holder.
class InstanceEndpoint {
 public:
  InstanceEndpoint(InstanceEndpoint&&) noexcept;
  InstanceEndpoint& operator=(InstanceEndpoint&&) noexcept;
  ~InstanceEndpoint();

  // What ended a wait; all false when it ended for none of these (its time ran out).
  struct Ready {
    bool failed = false;          // the wait itself failed: serving cannot go on
    bool woken = false;           // the waker was woken
    bool incoming = false;        // a later start waits to be accepted
    std::vector<bool> has_bytes;  // per connection given: bytes arrived, or the other end closed
  };
  // Waits until a later start waits to be accepted, one of `connections` has bytes or has ended,
  // `waker` is woken or `deadline` passes (none: no time limit).
  Ready wait(const InstanceWaker& waker, std::span<const InstanceConnection* const> connections,
             std::optional<std::chrono::steady_clock::time_point> deadline) const;
  // A later start waiting to be accepted, without waiting; empty when none is (or on an error).
  // It reads and writes without waiting.
  InstanceConnection accept();

  struct Impl;

 private:
  friend class InstanceClaim;
  explicit InstanceEndpoint(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The per-user claim of a data folder, opened; held from a successful take() until destroyed.
class InstanceClaim {
 public:
  // Opens the claim of the existing data folder `dir` without taking it; the error says what
  // could not be opened.
  static Result<InstanceClaim> open(const std::string& dir);
  InstanceClaim(InstanceClaim&&) noexcept;
  InstanceClaim& operator=(InstanceClaim&&) noexcept;
  ~InstanceClaim();

  // What holds the claim, for messages: the locked file's path here.
  const std::string& name() const;

  enum class Take { Taken, HeldElsewhere };
  // Takes the claim unless another process holds it, never waiting; the system's text when it
  // cannot tell.
  Result<Take> take();
  // As the holder: starts hearing later starts, `backlog` of them may wait to be accepted; the
  // system's text when it cannot.
  Result<InstanceEndpoint> listen(int backlog);
  // As a later start: a connection to the holder, waiting at most `wait_ms` to connect and for
  // each write; empty when there is none.
  InstanceConnection connect_to_holder(long wait_ms) const;

  struct Impl;

 private:
  explicit InstanceClaim(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolvaris
