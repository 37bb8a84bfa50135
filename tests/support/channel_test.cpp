#include "support/channel.h"

#include <gtest/gtest.h>

#include <thread>

#include "channel_access.h"

using namespace velloran::support;
using velloran::fixtures::ChannelAccess;
using velloran::fixtures::TryRecvError;
using namespace std::chrono_literals;

TEST(Channel, DeliversInOrderFromManySenders) {
  auto [tx, rx] = Channel<int>::create();
  auto tx2 = tx;
  std::thread a([tx = std::move(tx)] { for (int i = 0; i < 100; ++i) ASSERT_TRUE(tx.send(i)); });
  std::thread b([tx2 = std::move(tx2)] { for (int i = 100; i < 200; ++i) ASSERT_TRUE(tx2.send(i)); });
  a.join();
  b.join();
  int last_low = -1, last_high = 99, count = 0;
  while (auto v = ChannelAccess::try_recv(rx)) {
    int& last = *v < 100 ? last_low : last_high;
    EXPECT_GT(*v, last);
    last = *v;
    ++count;
  }
  EXPECT_EQ(count, 200);
  // Every sender is gone and the queue is drained.
  EXPECT_EQ(ChannelAccess::try_recv(rx).error(), TryRecvError::Disconnected);
  EXPECT_EQ(rx.recv_timeout(1s).error(), RecvTimeoutError::Disconnected);
}

TEST(Channel, QueuedValuesOutliveTheSenders) {
  auto [tx, rx] = Channel<std::string>::create();
  ASSERT_TRUE(tx.send("kept"));
  { auto gone = std::move(tx); }
  EXPECT_EQ(rx.recv_timeout(10ms).value(), "kept");
  EXPECT_EQ(rx.recv_timeout(10ms).error(), RecvTimeoutError::Disconnected);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto [tx, rx] = Channel<int>::create();
  { auto gone = std::move(rx); }
  auto sent = tx.send(1);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message(), "sending on a closed channel");
}

TEST(Channel, TimeoutWhileASenderLives) {
  auto [tx, rx] = Channel<int>::create();
  EXPECT_EQ(rx.recv_timeout(5ms).error(), RecvTimeoutError::Timeout);
  EXPECT_EQ(ChannelAccess::try_recv(rx).error(), TryRecvError::Empty);
}

TEST(Channel, BlockedReceiverWakesWhenLastSenderDrops) {
  auto [tx, rx] = Channel<int>::create();
  std::thread dropper([tx = std::move(tx)]() mutable {
    std::this_thread::sleep_for(10ms);
    auto gone = std::move(tx);
  });
  EXPECT_FALSE(rx.recv());
  dropper.join();
}

TEST(Channel, ErrorTexts) {
  EXPECT_EQ(message(RecvTimeoutError::Timeout), "timed out waiting on channel");
  EXPECT_EQ(message(RecvTimeoutError::Disconnected), "channel is empty and sending half is closed");
}

TEST(OneShot, ReplyArrivesAcrossThreads) {
  auto [tx, rx] = OneShot<int>::create();
  std::thread t([tx = std::move(tx)]() mutable { ASSERT_TRUE(std::move(tx).send(42)); });
  EXPECT_EQ(rx.recv_timeout(1s).value(), 42);
  t.join();
}

TEST(OneShot, SenderDroppedWithoutReplyDisconnects) {
  auto [tx, rx] = OneShot<int>::create();
  { auto gone = std::move(tx); }
  EXPECT_EQ(rx.recv_timeout(1s).error(), RecvTimeoutError::Disconnected);
}

TEST(OneShot, NoReplyInTimeTimesOut) {
  auto [tx, rx] = OneShot<int>::create();
  EXPECT_EQ(rx.recv_timeout(5ms).error(), RecvTimeoutError::Timeout);
}
