// The long-running frame: no request waits behind another, each answers once, and a failure
// inside a work stays that request's failure.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/frame.h"

namespace tolvaris {
namespace {

using namespace std::chrono_literals;

// Collects the answers of many requests; the waits only guard against a hang.
class Answers {
 public:
  Responder responder(int i) {
    return [this, i](bool ok, std::string payload) {
      std::lock_guard lock(m_);
      got_.push_back({i, ok, std::move(payload)});
      cv_.notify_all();
    };
  }
  bool wait_for_count(size_t n) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, 120s, [&] { return got_.size() >= n; });
  }
  struct One {
    int request;
    bool ok;
    std::string payload;
  };
  std::vector<One> all() {
    std::lock_guard lock(m_);
    return got_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<One> got_;
};

Answer run_one(CommandFrame& frame, CommandFrame::Work work) {
  std::promise<Answer> p;
  auto f = p.get_future();
  frame.start(std::move(work), [&p](bool ok, std::string payload) {
    p.set_value(Answer{ok, std::move(payload)});
  });
  if (f.wait_for(120s) != std::future_status::ready) {
    ADD_FAILURE() << "no answer";
    return {false, "no answer"};
  }
  return f.get();
}

TEST(CommandFrame, StartsEveryRequestAtOnceSoTheyRunSideBySide) {
  // Each work waits until all of them have started: with any queueing they would never all
  // start and every one would give up.
  constexpr int N = 20;
  std::mutex m;
  std::condition_variable cv;
  int started = 0;
  Answers answers;
  {
    CommandFrame frame;
    for (int i = 0; i < N; ++i) {
      frame.start(
          [&] {
            std::unique_lock lock(m);
            ++started;
            cv.notify_all();
            bool all = cv.wait_for(lock, 60s, [&] { return started == N; });
            return Answer{all, all ? "true" : "gave up"};
          },
          answers.responder(i));
    }
    ASSERT_TRUE(answers.wait_for_count(N));
  }
  auto got = answers.all();
  ASSERT_EQ(got.size(), size_t{N});  // and none twice: the frame is gone, all are in
  std::vector<int> seen(N, 0);
  for (const auto& a : got) {
    EXPECT_TRUE(a.ok) << a.payload;
    ++seen[a.request];
  }
  for (int s : seen) EXPECT_EQ(s, 1);
}

TEST(CommandFrame, AnExceptionBecomesThatTasksPanicText) {
  CommandFrame frame;
  Answer first = run_one(frame, []() -> Answer { throw std::runtime_error("boom"); });
  EXPECT_FALSE(first.ok);
  EXPECT_EQ(first.payload, "task 1 panicked with message \"boom\"");

  Answer second = run_one(frame, []() -> Answer { throw 42; });
  EXPECT_EQ(second.payload, "task 2 panicked");

  Answer escaped =
      run_one(frame, []() -> Answer { throw std::runtime_error("say \"no\"\n\\ \x7f"); });
  EXPECT_EQ(escaped.payload, "task 3 panicked with message \"say \\\"no\\\"\\n\\\\ \\u{7f}\"");

  Answer after = run_one(frame, [] { return Answer{true, "null"}; });
  EXPECT_TRUE(after.ok);
  EXPECT_EQ(after.payload, "null");

  // Task ids belong to the frame object.
  CommandFrame other;
  EXPECT_EQ(run_one(other, []() -> Answer { throw 1; }).payload, "task 1 panicked");
}

TEST(CommandFrame, ErrorAnswersPassThroughUnchanged) {
  CommandFrame frame;
  Answer a = run_one(frame, [] { return Answer{false, "Path not found: /nope"}; });
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.payload, "Path not found: /nope");
}

TEST(CommandFrame, AThreadThatCannotStartAnswersAnErrorAndSkipsTheWork) {
  CommandFrame frame(CommandFrameHooks{.start_thread = [](std::function<void()>) {
    return Result<Nothing>(Error{"Resource temporarily unavailable"});
  }});
  bool ran = false;
  Answer a = run_one(frame, [&] {
    ran = true;
    return Answer{};
  });
  EXPECT_FALSE(ran);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.payload.rfind("Could not start a worker thread: ", 0), 0u) << a.payload;
}

TEST(CommandFrame, WorkersHaveLargeStacks) {
  CommandFrame frame;
  Answer a = run_one(frame, [] {
    size_t size = 0;
#ifdef _WIN32
    ULONG_PTR low = 0, high = 0;  // the stack reserved for the thread
    ::GetCurrentThreadStackLimits(&low, &high);
    size = high - low;
#else
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &size);
      pthread_attr_destroy(&attr);
    }
#endif
    return Answer{true, std::to_string(size)};
  });
  EXPECT_GE(std::stoull(a.payload), CommandFrame::STACK_BYTES);
}

}  // namespace
}  // namespace tolvaris
