#include "loop_fixture.h"

#include "guarded_access.h"
#include "poison.h"
#include "test_coordinator_environment.h"

namespace velloran::testing {

LoopFixture::LoopFixture() {
  auto coordinator = core::coordinator::ApplicationCoordinator::create(
      {}, bus_, fixtures::test_coordinator_environment(dir_.path(), coordinator_clock_));
  EXPECT_TRUE(coordinator.has_value());
  state_ = std::make_shared<shell::coordinator::CoordinatorState>(std::move(*coordinator));
}

void disconnect_bus(const bus::EventBus& bus) {
  auto [sender, receiver] = support::Channel<bus::AppEvent>::create();
  { auto gone = std::move(sender); }
  fixtures::GuardedAccess::clear_poison(*bus.receiver());
  **bus.receiver()->lock() = std::move(receiver);
}

void LoopFixture::poison_coordinator() { fixtures::poison(*state_); }
void LoopFixture::poison_event_receiver() { fixtures::poison(*bus_->receiver()); }

}  // namespace velloran::testing
