#pragma once
// What the final exit does with the coordinator, so queued dictations reach the history first.

#include <memory>

#include "coordinator_state.h"

namespace velloran::shell::coordinator {

// Takes the coordinator through lock_coordinator, waiting for a dictation still being handled,
// and shuts it down. Nothing happens without a coordinator or when the lock cannot be had.
void shut_down_coordinator_on_exit(const std::shared_ptr<CoordinatorState>& coordinator);

}  // namespace velloran::shell::coordinator
