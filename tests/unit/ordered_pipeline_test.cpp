// The decoder pipeline: results in the order the work went in, a bounded queue, early stops.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "files/ordered_pipeline.h"

using namespace tolvaris;
using namespace std::chrono_literals;

TEST(OrderedPipeline, ResultsComeInPushOrderWhateverFinishesFirst) {
  // Early jobs are the slow ones, so later ones finish first.
  OrderedPipeline<int, int> p(4, 3, [](int i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(i % 5 == 0 ? 20 : 1));
    return i * 10;
  });
  std::vector<int> got;
  for (int i = 0; i < 40; ++i) {
    p.push(i);
    while (auto r = p.next(false)) got.push_back(*r);
  }
  p.close();
  while (auto r = p.next(true)) got.push_back(*r);
  ASSERT_EQ(got.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], i * 10);
  EXPECT_FALSE(p.next(true).has_value());
}

TEST(OrderedPipeline, TheQueueHoldsAtMostItsCapacityOfWaitingJobs) {
  std::atomic<bool> release{false};
  std::atomic<int> started{0};
  OrderedPipeline<int, int> p(2, 3, [&](int i) {
    ++started;
    while (!release) std::this_thread::sleep_for(1ms);
    return i;
  });
  // Two jobs run, three wait; the sixth push waits for room.
  for (int i = 0; i < 5; ++i) p.push(i);
  std::atomic<bool> sixth_in{false};
  std::thread producer([&] {
    p.push(5);
    sixth_in = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(started.load(), 2);
  EXPECT_FALSE(sixth_in.load());
  release = true;
  producer.join();
  EXPECT_TRUE(sixth_in.load());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p.next(true), i);
}

TEST(OrderedPipeline, DroppedEarlyItStopsWithoutRunningTheQueuedWork) {
  std::atomic<int> ran{0};
  {
    OrderedPipeline<int, int> p(1, 100, [&](int i) {
      std::this_thread::sleep_for(5ms);
      ++ran;
      return i;
    });
    for (int i = 0; i < 50; ++i) p.push(i);
    EXPECT_EQ(p.next(true), 0);
  }
  EXPECT_LT(ran.load(), 50);
}

TEST(OrderedPipeline, AFailingJobIsReportedToTheTaker) {
  OrderedPipeline<int, int> p(2, 4, [](int i) {
    if (i == 3) throw std::runtime_error("job failed");
    return i;
  });
  for (int i = 0; i < 6; ++i) p.push(i);
  p.close();
  EXPECT_THROW(
      {
        while (p.next(true)) {
        }
      },
      std::runtime_error);
}
