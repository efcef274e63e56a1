#include "lib/walk_pool.h"

#include <thread>

namespace tolvaris::walk_detail {

unsigned Pool::thread_count() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 4 : n;
}

void Pool::start_threads() {
  for (unsigned i = 0; i < threads_; ++i) std::thread([this, i] { worker(i); }).detach();
}

unsigned pool_threads() { return Pool::get().threads(); }

}  // namespace tolvaris::walk_detail
