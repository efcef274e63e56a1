// The process-wide pool of folder tasks behind every parallel walk. Its threads start on first
// use and live as long as the process; they are never joined, so the pool is deliberately never
// destroyed. Besides the scan-state atomics it is the back end's one piece of global state: one
// pool sized to the cores serves every walk at once instead of a set of threads per call.
#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

#include "lib/walker.h"

namespace tolvaris::walk_detail {

class Pool {
 public:
  static Pool& get() {
    static Pool* pool = new Pool(thread_count());
    return *pool;
  }

  unsigned threads() const { return threads_; }

  // Runs `job` from `root` to its end; the calling thread lists folders of this job (and of no
  // other) while it waits, so it never depends on a free pool thread.
  void run(Job& job, FolderTask root) {
    const unsigned slot = threads_;
    std::unique_lock lock(m_);
    job.pending_.push_back(std::move(root));
    for (;;) {
      if (job.stopped()) drop_pending(job);
      if (!job.pending_.empty()) {
        FolderTask t = take(job);
        lock.unlock();
        execute(job, t, slot);
        lock.lock();
        --job.running_;
        continue;
      }
      if (job.running_ == 0) break;
      job.idle_.wait(lock);
    }
  }

  // Queues `tasks` (emptied) so that the first of them is listed first.
  void push(Job& job, std::vector<FolderTask>& tasks) {
    std::size_t n = tasks.size();
    {
      std::lock_guard lock(m_);
      for (auto it = tasks.rbegin(); it != tasks.rend(); ++it)
        job.pending_.push_back(std::move(*it));
      if (!in_ready(job)) ready_.push_back(&job);
    }
    tasks.clear();
    if (n >= threads_) {
      work_.notify_all();
    } else {
      for (std::size_t i = 0; i < n; ++i) work_.notify_one();
    }
    job.idle_.notify_one();  // the caller helps too
  }

  void fail(Job& job, std::exception_ptr e) {
    std::lock_guard lock(m_);
    if (!job.error_) job.error_ = std::move(e);
    job.stop();
  }

 private:
  explicit Pool(unsigned n) : threads_(n) { start_threads(); }
  void start_threads();

  static unsigned thread_count();

  void worker(unsigned slot) {
    std::unique_lock lock(m_);
    for (;;) {
      work_.wait(lock, [&] { return !ready_.empty(); });
      Job& job = *ready_[next_++ % ready_.size()];
      if (job.stopped()) {
        drop_pending(job);
        continue;
      }
      FolderTask t = take(job);
      lock.unlock();
      execute(job, t, slot);
      lock.lock();
      // The caller may return as soon as it sees the job idle: after this the job is not
      // touched again, and the notification is sent while the lock is still held.
      if (--job.running_ == 0 && job.pending_.empty()) job.idle_.notify_all();
    }
  }

  bool in_ready(const Job& job) const {
    for (const Job* j : ready_) {
      if (j == &job) return true;
    }
    return false;
  }

  void unready(const Job& job) {
    for (std::size_t i = 0; i < ready_.size(); ++i) {
      if (ready_[i] == &job) {
        ready_[i] = ready_.back();
        ready_.pop_back();
        return;
      }
    }
  }

  FolderTask take(Job& job) {
    FolderTask t = std::move(job.pending_.back());
    job.pending_.pop_back();
    if (job.pending_.empty()) unready(job);
    ++job.running_;
    return t;
  }

  void drop_pending(Job& job) {
    job.pending_.clear();
    unready(job);
    if (job.running_ == 0) job.idle_.notify_all();
  }

  void execute(Job& job, FolderTask& t, unsigned slot) {
    if (job.stopped()) return;
    try {
      job.run_folder(t, slot);
    } catch (...) {
      fail(job, std::current_exception());
    }
  }

  const unsigned threads_;
  std::mutex m_;
  std::condition_variable work_;
  std::vector<Job*> ready_;  // jobs with tasks to hand out
  std::size_t next_ = 0;     // round robin over them
};

}  // namespace tolvaris::walk_detail
