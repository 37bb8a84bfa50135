#include "support/stoppable_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>

#include "support/clock.h"

namespace velloran::support {
namespace {

using namespace std::chrono_literals;

// Threads asleep on the system clock for a day: only the stop can end them in time.
struct Sleepers {
  explicit Sleepers(StoppableThreads& threads, int count) : asleep(count) {
    for (int i = 0; i < count; ++i)
      EXPECT_TRUE(threads.start([this](std::stop_token stop) {
        stopped_at_start += stop.stop_requested() ? 1 : 0;
        asleep.count_down();
        woken += SystemClock::instance().sleep_unless_stopped(24h, stop) ? 0 : 1;
      }));
    asleep.wait();
  }
  std::latch asleep;
  std::atomic<int> stopped_at_start = 0;
  std::atomic<int> woken = 0;
};

TEST(StoppableThreads, TheStopWakesSleepsOnTheSystemClockAndJoinsThem) {
  StoppableThreads threads;
  Sleepers sleepers(threads, 2);
  EXPECT_TRUE(threads.stop_within(60s));
  EXPECT_EQ(sleepers.woken, 2);
  EXPECT_EQ(threads.running(), 0u);
}

TEST(StoppableThreads, AStartAfterTheStopsRunsUnderAFreshStop) {
  StoppableThreads threads;
  EXPECT_TRUE(threads.stop_within(60s));
  EXPECT_TRUE(threads.stop_within(60s));
  Sleepers sleepers(threads, 1);
  EXPECT_EQ(sleepers.stopped_at_start, 0);
  EXPECT_TRUE(threads.stop_within(60s));
  EXPECT_EQ(sleepers.woken, 1);
  EXPECT_EQ(threads.running(), 0u);
}

// A thread caught outside the clock's waits does not hold the stop past its limit; a later stop
// joins it once it has ended.
TEST(StoppableThreads, AThreadThatIgnoresTheStopIsLeftToALaterOne) {
  StoppableThreads threads;
  std::promise<void> open;
  ASSERT_TRUE(threads.start([opened = open.get_future()](std::stop_token) mutable { opened.wait(); }));
  EXPECT_FALSE(threads.stop_within(10ms));
  EXPECT_EQ(threads.running(), 1u);
  open.set_value();
  EXPECT_TRUE(threads.stop_within(60s));
  EXPECT_EQ(threads.running(), 0u);
}

}  // namespace
}  // namespace velloran::support
