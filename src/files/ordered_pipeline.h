// Work handed through a bounded queue to a fixed set of worker threads, with the results taken
// back in the order the work was handed in. Unlike batches with a barrier, no worker waits for
// the slowest job of its batch: the queue keeps every worker fed while the producer goes on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tolvaris {

// `Work` is called as work(in) on a worker thread and returns an Out; `thread_end` runs at the
// end of each worker (libraries with per-thread caches want to be told). One producer thread
// calls push, close and next. An exception in a job is carried over to the caller of next.
template <class In, class Out>
class OrderedPipeline {
 public:
  template <class Work, class End = void (*)()>
  OrderedPipeline(
      unsigned workers, std::size_t capacity, Work work, End thread_end = [] {})
      : capacity_(capacity == 0 ? 1 : capacity) {
    workers = workers == 0 ? 1 : workers;
    pool_.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) {
      pool_.emplace_back([this, work, thread_end] {
        run(work);
        thread_end();
      });
    }
  }
  OrderedPipeline(const OrderedPipeline&) = delete;
  OrderedPipeline& operator=(const OrderedPipeline&) = delete;
  // Drops the work not yet started and waits for the jobs running.
  ~OrderedPipeline() {
    {
      std::lock_guard lock(m_);
      stopped_ = true;
      queue_.clear();
    }
    work_cv_.notify_all();
    space_cv_.notify_all();
    for (auto& t : pool_) t.join();
  }

  // Hands in one job, waiting while `capacity` jobs are queued and not yet started.
  void push(In in) {
    std::unique_lock lock(m_);
    space_cv_.wait(lock, [&] { return queue_.size() < capacity_ || stopped_; });
    if (stopped_) return;
    queue_.emplace_back(pushed_++, std::move(in));
    done_.emplace_back();
    lock.unlock();
    work_cv_.notify_one();
  }

  // No more jobs follow.
  void close() {
    {
      std::lock_guard lock(m_);
      closed_ = true;
    }
    work_cv_.notify_all();
  }

  // The result of the oldest job not yet taken. With `wait`, waits for it; without, answers
  // none when it is not ready. Also none once every job pushed has been taken.
  std::optional<Out> next(bool wait) {
    std::unique_lock lock(m_);
    auto ready = [&] { return error_ || (!done_.empty() && done_.front().has_value()); };
    if (done_.empty()) return std::nullopt;
    if (wait) {
      result_cv_.wait(lock, ready);
    } else if (!ready()) {
      return std::nullopt;
    }
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    Out out = std::move(*done_.front());
    done_.pop_front();
    ++taken_;
    return out;
  }

 private:
  template <class Work>
  void run(const Work& work) {
    for (;;) {
      std::unique_lock lock(m_);
      work_cv_.wait(lock, [&] { return !queue_.empty() || closed_ || stopped_; });
      if (stopped_ || queue_.empty()) return;
      auto [seq, in] = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      space_cv_.notify_one();
      std::optional<Out> out;
      std::exception_ptr error;
      try {
        out.emplace(work(std::move(in)));
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      if (error) {
        if (!error_) error_ = error;
      } else if (seq >= taken_) {
        done_[static_cast<std::size_t>(seq - taken_)] = std::move(out);
      }
      lock.unlock();
      result_cv_.notify_all();
    }
  }

  const std::size_t capacity_;
  std::mutex m_;
  std::condition_variable work_cv_, space_cv_, result_cv_;
  std::deque<std::pair<std::uint64_t, In>> queue_;  // pushed, not yet started
  std::deque<std::optional<Out>> done_;             // one slot per job pushed and not yet taken
  std::uint64_t pushed_ = 0, taken_ = 0;
  bool closed_ = false, stopped_ = false;
  std::exception_ptr error_;
  std::vector<std::thread> pool_;
};

}  // namespace tolvaris
