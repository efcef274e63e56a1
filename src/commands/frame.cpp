#include "commands/frame.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

#include "commands/args.h"
#include "platform/thread.h"

namespace tolvaris {

namespace {

// How long a worker waits for the next request before its thread ends.
constexpr auto IDLE_KEEP = std::chrono::seconds(10);

struct Job {
  std::uint64_t id = 0;
  CommandFrame::Work work;
  Responder respond;
};

}  // namespace

// Shared with the workers, so a worker that outlives the frame still has it.
struct CommandFrame::Pool {
  std::mutex m;
  std::condition_variable work_cv;  // a job was queued, or the frame is going away
  std::condition_variable done_cv;  // a job finished
  std::deque<Job> queue;
  std::size_t waiting = 0;    // workers blocked waiting for a job
  std::size_t in_flight = 0;  // jobs queued or running
  bool stopping = false;
  std::uint64_t next_task_id = 1;
};

namespace {

void answer_job(Job& job) {
  Answer answer;
  try {
    answer = job.work();
  } catch (const std::exception& e) {
    answer = {false,
              "task " + std::to_string(job.id) + " panicked with message " + debug_quote(e.what())};
  } catch (...) {
    answer = {false, "task " + std::to_string(job.id) + " panicked"};
  }
  try {
    job.respond(answer.ok, std::move(answer.payload));
  } catch (...) {
    // The answer channel itself failed: there is no one left to tell, and the worker must live.
  }
}

void worker_loop(const std::shared_ptr<CommandFrame::Pool>& pool) {
  std::unique_lock lock(pool->m);
  for (;;) {
    while (pool->queue.empty()) {
      if (pool->stopping) return;
      ++pool->waiting;
      bool got = pool->work_cv.wait_for(lock, IDLE_KEEP,
                                        [&] { return !pool->queue.empty() || pool->stopping; });
      --pool->waiting;
      if (!got) return;
    }
    Job job = std::move(pool->queue.front());
    pool->queue.pop_front();
    lock.unlock();
    answer_job(job);
    job = Job{};  // release the work's captures before counting it done
    lock.lock();
    --pool->in_flight;
    pool->done_cv.notify_all();
  }
}

}  // namespace

CommandFrame::CommandFrame() : CommandFrame(CommandFrameHooks{}) {}

CommandFrame::CommandFrame(const CommandFrameHooks& hooks)
    : pool_(std::make_shared<Pool>()), hooks_(hooks) {
  if (!hooks_.start_thread) {
    hooks_.start_thread = [](std::function<void()> body) {
      return start_detached_thread(STACK_BYTES, std::move(body));
    };
  }
}

CommandFrame::~CommandFrame() {
  std::unique_lock lock(pool_->m);
  pool_->done_cv.wait(lock, [&] { return pool_->in_flight == 0; });
  pool_->stopping = true;
  pool_->work_cv.notify_all();
}

void CommandFrame::start(Work work, Responder respond) {
  std::uint64_t id;
  bool need_thread;
  {
    std::lock_guard lock(pool_->m);
    id = pool_->next_task_id++;
    pool_->queue.push_back(Job{id, std::move(work), std::move(respond)});
    ++pool_->in_flight;
    // Every queued job needs a worker of its own: a waiting one, else a new thread.
    need_thread = pool_->waiting < pool_->queue.size();
    if (!need_thread) pool_->work_cv.notify_one();
  }
  if (!need_thread) return;

  Result<Nothing> started = hooks_.start_thread([pool = pool_] { worker_loop(pool); });
  if (started.ok()) return;

  // No thread: unless a worker that came free meanwhile took the job, answer the failure.
  Job failed;
  {
    std::lock_guard lock(pool_->m);
    for (auto it = pool_->queue.begin(); it != pool_->queue.end(); ++it) {
      if (it->id == id) {
        failed = std::move(*it);
        pool_->queue.erase(it);
        break;
      }
    }
  }
  if (failed.id == 0) return;
  try {
    failed.respond(false, "Could not start a worker thread: " + started.error());
  } catch (...) {
    // As in answer_job: the answer channel failed and nobody is left to tell.
  }
  failed = Job{};
  std::lock_guard lock(pool_->m);
  --pool_->in_flight;
  pool_->done_cv.notify_all();
}

}  // namespace tolvaris
