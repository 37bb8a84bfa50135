#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "channel_access.h"
#include "support/channel.h"

using namespace velloran::support;
using velloran::fixtures::ChannelAccess;
using velloran::fixtures::TryRecvError;
using namespace std::chrono_literals;

TEST(ChannelWait, ReadyLeavesTheValueQueued) {
  auto [tx, rx] = Channel<int>::create();
  EXPECT_FALSE(rx.wait_ready(0ms));
  ASSERT_TRUE(tx.send(7));
  EXPECT_TRUE(rx.wait_ready(0ms));
  EXPECT_TRUE(rx.wait_ready(0ms));
  EXPECT_EQ(ChannelAccess::try_recv(rx), 7);
}

// A waiter with a long limit is woken by the send or by the last sender going, not by the limit.
TEST(ChannelWait, SendAndDisconnectionWakeTheWaiter) {
  auto [tx, rx] = Channel<int>::create();
  std::optional<Channel<int>::Sender> sender(std::move(tx));
  std::jthread send([&] { ASSERT_TRUE(sender->send(1)); });
  EXPECT_TRUE(rx.wait_ready(120s));
  send.join();
  EXPECT_EQ(ChannelAccess::try_recv(rx), 1);

  std::jthread drop([&] { sender.reset(); });
  EXPECT_TRUE(rx.wait_ready(120s));
  drop.join();
  EXPECT_EQ(ChannelAccess::try_recv(rx).error(), TryRecvError::Disconnected);
}

// A waker ends one long wait without a value; the next wait waits again. Once the channel is
// gone, waking does nothing.
TEST(ChannelWait, AWakerEndsOneWait) {
  std::optional<Channel<int>::Receiver::Waker> waker;
  {
    auto [tx, rx] = Channel<int>::create();
    waker = rx.waker();
    std::jthread wake([&] { waker->wake(); });
    EXPECT_TRUE(rx.wait_ready(120s));
    wake.join();
    EXPECT_FALSE(rx.wait_ready(0ms));
    EXPECT_EQ(ChannelAccess::try_recv(rx).error(), TryRecvError::Empty);
  }
  waker->wake();
}
