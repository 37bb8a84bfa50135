#include "core/coordinator/event_loop_step.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace velloran;
using namespace velloran::core;
using namespace velloran::core::coordinator;
using namespace std::chrono_literals;

TEST(EventLoopStep, HandlesQueuedEventsThenReportsTheBusGone) {
  bus::SharedEventReceiver receiver;
  {
    bus::EventBus bus;
    ASSERT_TRUE(bus.send_event(bus::event::StateChanged{"recording"}));
    ASSERT_TRUE(bus.send_event(bus::event::StateChanged{"idle"}));
    receiver = bus.receiver();
  }
  std::vector<std::string> handled;
  auto handle = [&](bus::AppEvent event) { handled.push_back(std::get<bus::event::StateChanged>(event).state); };
  EXPECT_EQ(run_event_loop_step(receiver, 10ms, handle), EventLoopStep::Handled);
  EXPECT_EQ(run_event_loop_step(receiver, 10ms, handle), EventLoopStep::Handled);
  EXPECT_EQ(run_event_loop_step(receiver, 10ms, handle), EventLoopStep::Disconnected);
  EXPECT_EQ(handled, (std::vector<std::string>{"recording", "idle"}));
}

TEST(EventLoopStep, AQuietBusGoesOnAndAPoisonedReceiverFails) {
  bus::EventBus bus;
  int handled = 0;
  auto handle = [&](bus::AppEvent) { ++handled; };
  EXPECT_EQ(run_event_loop_step(bus.receiver(), 1ms, handle), EventLoopStep::NoEvent);
  try {
    auto guard = bus.receiver()->lock();
    throw std::runtime_error("failed while holding the receiver");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(bus.send_event(bus::event::SettingsChanged{}));
  auto step = run_event_loop_step(bus.receiver(), 1ms, handle);
  ASSERT_FALSE(step.has_value());
  EXPECT_TRUE(step.error().message().starts_with("Platform error: Failed to lock event receiver: ")) << step.error().message();
  EXPECT_EQ(handled, 0);
}
