// Threads with a stack of a chosen size: the workers walk deep folder trees recursively, more
// than the system's default stack holds.
#pragma once

#include <cstddef>
#include <functional>

#include "base/result.h"

namespace tolvaris {

// Starts `body` on a new thread with a stack of `stack_bytes`, detached: nobody waits for its
// end. The system's text when the thread cannot be started (then `body` never runs).
Result<Nothing> start_detached_thread(std::size_t stack_bytes, std::function<void()> body);

}  // namespace tolvaris
