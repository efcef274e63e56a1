// A fixed set of short-lived worker threads sharing one list of jobs.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace tolvaris {

// Worker threads for reading files: the processors clamped to 2..8, 4 when unknown.
inline unsigned scan_workers() {
  unsigned n = std::thread::hardware_concurrency();
  if (n == 0) return 4;
  return std::clamp(n, 2u, 8u);
}

// Runs job(worker, i) for every i below n on up to `workers` threads, each i exactly once,
// claimed one at a time. An exception in a job is carried over to the caller. `thread_end` runs
// at the end of each started thread (libraries with per-thread caches want to be told).
template <class Job, class End = void (*)()>
void parallel_for(
    std::size_t n, unsigned workers, const Job& job, End thread_end = [] {}) {
  std::size_t threads = std::min<std::size_t>(workers, n);
  if (threads <= 1) {
    for (std::size_t i = 0; i < n; ++i) job(0u, i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::vector<std::exception_ptr> errors(threads);
  {
    std::vector<std::jthread> pool;
    pool.reserve(threads);
    for (std::size_t w = 0; w < threads; ++w) {
      pool.emplace_back([&, w] {
        try {
          for (;;) {
            std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= n) break;
            job(static_cast<unsigned>(w), i);
          }
        } catch (...) {
          errors[w] = std::current_exception();
          next.store(n, std::memory_order_relaxed);
        }
        thread_end();
      });
    }
  }
  for (auto& e : errors) {
    if (e) std::rethrow_exception(e);
  }
}

}  // namespace tolvaris
