#include "support/owned_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace velloran::support {
namespace {

using namespace std::chrono_literals;

// A thread held at a gate until the test opens it.
struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
};

TEST(OwnedThreads, WaitingEndsOnlyOnceEveryThreadHasEnded) {
  OwnedThreads threads;
  Gate gate;
  std::atomic<int> ended = 0;
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(threads.start([&, opened = gate.opened] {
      opened.wait();
      ++ended;
    }));
  EXPECT_EQ(threads.running(), 3u);
  EXPECT_FALSE(threads.wait_for(10ms));
  gate.open.set_value();
  EXPECT_TRUE(threads.wait_for(60s));
  EXPECT_EQ(ended, 3);
  EXPECT_EQ(threads.running(), 0u);
}

TEST(OwnedThreads, TheEndOfTheOwnerJoinsAThreadStillRunning) {
  std::atomic<bool> ended = false;
  Gate gate;
  {
    OwnedThreads threads;
    ASSERT_TRUE(threads.start([&, opened = gate.opened] {
      opened.wait();
      ended = true;
    }));
    gate.open.set_value();
  }
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace velloran::support
