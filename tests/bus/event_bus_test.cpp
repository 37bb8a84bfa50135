#include "bus/event_bus.h"
#include "support/expected.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

using namespace velloran;
using namespace velloran::bus;
using namespace std::chrono_literals;

namespace {

// What the event loop does: lock the receiver and wait briefly for one event.
Expected<AppEvent, support::RecvTimeoutError> receive(const SharedEventReceiver& receiver,
                                                          std::chrono::milliseconds wait = 10ms) {
  auto guard = receiver->lock();
  return (*guard)->recv_timeout(wait);
}

}  // namespace

TEST(EventBus, EventsKeepTheirTagsAndPayloads) {
  EventBus bus = new_event_channel();
  ASSERT_TRUE(bus.send_event(event::CursorPositionCached{-1920, -40}));
  ASSERT_TRUE(bus.send_event(event::HotkeyPressed{HotkeyAction::Stop}));
  ASSERT_TRUE(bus.send_event(event::NonCriticalError{"Title", "Body"}));

  auto cursor = receive(bus.receiver()).value();
  EXPECT_EQ(cursor.index(), 11u);
  EXPECT_EQ(std::get<event::CursorPositionCached>(cursor).x, -1920);
  EXPECT_EQ(std::get<event::CursorPositionCached>(cursor).y, -40);
  auto hotkey = receive(bus.receiver()).value();
  EXPECT_EQ(hotkey.index(), 0u);
  EXPECT_EQ(std::get<event::HotkeyPressed>(hotkey).action, HotkeyAction::Stop);
  auto warning = std::get<event::NonCriticalError>(receive(bus.receiver()).value());
  EXPECT_EQ(warning.title, "Title");
  EXPECT_EQ(warning.message, "Body");
}

TEST(EventBus, AnIdleBusTimesOutAndNeverReportsDisconnected) {
  EventBus bus;
  // The bus's own sending end keeps the channel connected with no producer around.
  EXPECT_EQ(receive(bus.receiver()).error(), support::RecvTimeoutError::Timeout);
}

TEST(EventBus, BurstsFromManyThreadsArriveWholeAndInOrderPerSender) {
  auto bus = std::make_shared<EventBus>();
  constexpr int kThreads = 4, kPerThread = 500;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([bus, t] {
      for (int i = 0; i < kPerThread; ++i) ASSERT_TRUE(bus->send_event(event::CursorPositionCached{t, i}));
    });
  }
  for (auto& p : producers) p.join();

  std::vector<int> last(kThreads, -1);
  int received = 0;
  while (auto next = receive(bus->receiver(), 0ms)) {
    auto cursor = std::get<event::CursorPositionCached>(*next);
    EXPECT_EQ(cursor.y, last[cursor.x] + 1) << "sender " << cursor.x;
    last[cursor.x] = cursor.y;
    ++received;
  }
  EXPECT_EQ(received, kThreads * kPerThread);
}

TEST(EventBus, ReceiverOutlivingTheBusDrainsThenReportsDisconnected) {
  SharedEventReceiver receiver;
  {
    EventBus bus;
    ASSERT_TRUE(bus.send_event(event::StateChanged{"idle"}));
    receiver = bus.receiver();
  }
  EXPECT_EQ(std::get<event::StateChanged>(receive(receiver).value()).state, "idle");
  EXPECT_EQ(receive(receiver).error(), support::RecvTimeoutError::Disconnected);
}

TEST(EventBus, SendingAfterTheReceiverIsGoneFailsWithTheClosedChannelError) {
  std::optional<EventSender> sender;
  {
    EventBus bus;
    sender = bus.sender();
  }
  auto sent = send_event(*sender, event::TranscriptionComplete{"dropped"});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().kind(), ServiceError::Kind::CrossPlatform);
  EXPECT_EQ(sent.error().message(), "Cross-platform error: sending on a closed channel");
}
