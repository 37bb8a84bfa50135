#pragma once
// What the final exit does with the coordinator, so queued dictations reach the history first.

#include <memory>

#include "coordinator_event_loop.h"
#include "coordinator_state.h"

namespace velloran::shell::coordinator {

// Takes the coordinator through lock_coordinator, waiting for a dictation still being handled,
// and shuts it down. Nothing happens without a coordinator or when the lock cannot be had.
void shut_down_coordinator_on_exit(const std::shared_ptr<CoordinatorState>& coordinator);
// After the shutdown: asks the event loop to end and waits a bounded time for it; a loop still
// in a pass then ends with the process. Nothing happens without a loop.
void end_event_loop_on_exit(const std::shared_ptr<EventLoopThread>& loop);

}  // namespace velloran::shell::coordinator
