// The long-running command frame: each request starts at once on a worker thread of its own
// (an idle one, else a new one), so a slow PowerShell probe never holds up another request;
// its outcome is answered exactly once, and an exception is that request's failure only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"

namespace tolvaris {

// Answers a call once. ok: `payload` is the JSON text of the answer; otherwise it is the plain
// error text (the shell rejects the page's promise with it).
using Responder = std::function<void(bool ok, std::string payload)>;

// One answer as it goes to the page.
struct Answer {
  bool ok = true;
  std::string payload;  // JSON text when ok, else the error text
};

// Test seam. `start_thread`: starts `body` on a new detached thread, or answers the system's
// text when it cannot; empty: a real thread with a CommandFrame::STACK_BYTES stack.
struct CommandFrameHooks {
  std::function<Result<Nothing>(std::function<void()> body)> start_thread;
};

class CommandFrame {
 public:
  using Work = std::function<Answer()>;

  // Workers scan deep folder trees recursively, hence the large stacks.
  static constexpr std::size_t STACK_BYTES = std::size_t{8} << 20;

  CommandFrame();  // real threads with STACK_BYTES stacks
  explicit CommandFrame(const CommandFrameHooks& hooks);
  // Waits for the works still running; idle workers end on their own.
  ~CommandFrame();
  CommandFrame(const CommandFrame&) = delete;
  CommandFrame& operator=(const CommandFrame&) = delete;

  // Returns at once. `respond` is called exactly once: with the work's answer, with
  // "task N panicked with message \"...\"" (or "task N panicked") when the work throws, or
  // with an error text when no worker thread can be started.
  void start(Work work, Responder respond);

  struct Pool;

 private:
  std::shared_ptr<Pool> pool_;
  CommandFrameHooks hooks_;  // start_thread always set
};

}  // namespace tolvaris
