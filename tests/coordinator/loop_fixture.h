#pragma once
// A coordinator on a temporary folder and a real bus, inside the state the shell shares.

#include <gtest/gtest.h>

#include <memory>

#include "bus/event_bus.h"
#include "coordinator/coordinator_state.h"
#include "core/coordinator/coordinator.h"
#include "manual_clock.h"
#include "temp_dir.h"

namespace velloran::testing {

// Every sender of the loop's channel gone, as when the bus itself has been dropped; a poisoned
// receiver lock is healed first.
void disconnect_bus(const bus::EventBus& bus);

class LoopFixture : public ::testing::Test {
 public:
  void disconnect_bus() { velloran::testing::disconnect_bus(*bus_); }
  // As a holder that failed while holding the coordinator lock leaves it.
  void poison_coordinator();
  void poison_event_receiver();

 protected:
  LoopFixture();

  fixtures::TempDir dir_{"event_loop"};
  fixtures::ManualClock coordinator_clock_;
  std::shared_ptr<bus::EventBus> bus_ = std::make_shared<bus::EventBus>();
  std::shared_ptr<shell::coordinator::CoordinatorState> state_;
};

}  // namespace velloran::testing
