// A channel from worker threads to one receiver: the receiver stops waiting at a deadline or
// once every sender is gone, and a sender learns when nobody listens any more. Workers may
// outlive the receiver; the shared state lives until the last end is dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tolvaris {

template <class T>
class Channel {
  struct State {
    std::mutex m;
    std::condition_variable cv;
    std::deque<T> queue;
    size_t senders = 0;
    bool receiver_gone = false;
  };

 public:
  class Sender {
   public:
    explicit Sender(std::shared_ptr<State> s) : s_(std::move(s)) {
      std::lock_guard lock(s_->m);
      ++s_->senders;
    }
    Sender(const Sender& o) : Sender(o.s_) {}
    Sender& operator=(const Sender&) = delete;
    Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
    ~Sender() {
      if (!s_) return;
      {
        std::lock_guard lock(s_->m);
        --s_->senders;
      }
      s_->cv.notify_all();
    }
    // False when the receiver has gone.
    bool send(T value) {
      {
        std::lock_guard lock(s_->m);
        if (s_->receiver_gone) return false;
        s_->queue.push_back(std::move(value));
      }
      s_->cv.notify_all();
      return true;
    }

   private:
    std::shared_ptr<State> s_;
  };

  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<State> s) : s_(std::move(s)) {}
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    Receiver(Receiver&&) noexcept = default;
    ~Receiver() {
      if (!s_) return;
      std::lock_guard lock(s_->m);
      s_->receiver_gone = true;
      s_->queue.clear();
    }
    // The next value; none at the deadline or when no sender is left and nothing is queued.
    std::optional<T> recv_until(std::chrono::steady_clock::time_point deadline) {
      std::unique_lock lock(s_->m);
      s_->cv.wait_until(lock, deadline, [&] { return !s_->queue.empty() || s_->senders == 0; });
      if (s_->queue.empty()) return std::nullopt;
      T v = std::move(s_->queue.front());
      s_->queue.pop_front();
      return v;
    }

   private:
    std::shared_ptr<State> s_;
  };

  // A receiver and the first sender; copy the sender for each worker, then drop the original.
  static std::pair<Sender, Receiver> make() {
    auto s = std::make_shared<State>();
    return {Sender(s), Receiver(s)};
  }
};

}  // namespace tolvaris
