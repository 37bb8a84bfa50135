#pragma once
// The body of the thread that feeds the coordinator its events.

#include <memory>

#include "coordinator_state.h"
#include "support/clock.h"

namespace velloran::shell::coordinator {

// Runs until the event bus is disconnected, then drops its share of the coordinator. A poisoned
// coordinator lock is logged on every pass and never ends the thread.
void coordinator_event_loop(std::shared_ptr<CoordinatorState> coordinator,
                            support::Clock& clock = support::SystemClock::instance());

}  // namespace velloran::shell::coordinator
