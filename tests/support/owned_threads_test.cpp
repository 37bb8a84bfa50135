#include "support/owned_threads.h"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "eventually.h"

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

// The owner's end can run on one of its threads, when that thread's body held the last share of
// what holds the owner: it joins the others and cannot join the thread it runs on.
TEST(OwnedThreads, AnEndOnOneOfTheThreadsJoinsTheOthersAndLeavesThatOne) {
  // Declared before the threads, so it goes once their end has returned.
  struct EndReport {
    std::promise<bool> ended;
    std::atomic<bool>& other_ended;
    ~EndReport() { ended.set_value(other_ended.load()); }
  };
  std::atomic<bool> other_ended = false;
  struct Holder {
    explicit Holder(std::atomic<bool>& other) : report{{}, other} {}
    EndReport report;
    OwnedThreads threads;
  };
  auto holder = std::make_shared<Holder>(other_ended);
  auto report = holder->report.ended.get_future();
  Gate gate;
  std::atomic<pid_t> last_holder = 0;
  ASSERT_TRUE(holder->threads.start([&other_ended, opened = gate.opened] {
    opened.wait();
    // Most likely still running when the last share goes: the end has to wait for it.
    std::this_thread::sleep_for(50ms);
    other_ended = true;
  }));
  ASSERT_TRUE(holder->threads.start([&last_holder, share = holder, opened = gate.opened] {
    last_holder = ::gettid();
    opened.wait();
  }));
  holder.reset();
  gate.open.set_value();

  ASSERT_EQ(report.wait_for(60s), std::future_status::ready) << "the end did not return";
  EXPECT_TRUE(report.get()) << "the end did not join the other thread";
  // The thread the end ran on then ends by itself.
  EXPECT_TRUE(fixtures::eventually(
      [&] { return !std::filesystem::exists("/proc/self/task/" + std::to_string(last_holder.load())); }));
}

}  // namespace
}  // namespace velloran::support
