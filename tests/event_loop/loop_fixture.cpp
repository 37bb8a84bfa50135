#include "loop_fixture.h"

#include <stdexcept>

#include "test_coordinator_environment.h"

namespace velloran::testing {

namespace {
template <typename Lockable>
void fail_while_holding(Lockable& lockable) {
  try {
    auto guard = lockable.lock_ignoring_poison();
    throw std::runtime_error("a holder failed");
  } catch (const std::runtime_error&) {
  }
}
}  // namespace

LoopFixture::LoopFixture() {
  auto coordinator = core::ApplicationCoordinator::create(
      {}, bus_, fixtures::test_coordinator_environment(dir_.path(), coordinator_clock_));
  EXPECT_TRUE(coordinator.has_value());
  state_ = std::make_shared<shell::CoordinatorState>(std::move(*coordinator));
}

void disconnect_bus(const bus::EventBus& bus) {
  auto [sender, receiver] = support::Channel<bus::AppEvent>::create();
  { auto gone = std::move(sender); }
  bus.receiver()->clear_poison();
  **bus.receiver()->lock() = std::move(receiver);
}

void LoopFixture::poison_coordinator() { fail_while_holding(*state_); }
void LoopFixture::poison_event_receiver() { fail_while_holding(*bus_->receiver()); }

}  // namespace velloran::testing
