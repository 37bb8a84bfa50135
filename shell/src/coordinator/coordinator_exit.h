#pragma once
// What the final exit does with the coordinator, so queued dictations reach the history first.

#include <chrono>
#include <memory>

#include "coordinator_event_loop.h"
#include "coordinator_state.h"
#include "support/owned_threads.h"

namespace velloran::shell::coordinator {

// As long as the persistence worker's flush may take: a dictation that ends within it is still
// kept whole; past it, a stop still waiting for its recognition (one that hangs) holds the lock.
inline constexpr std::chrono::milliseconds kExitLockLimit = std::chrono::seconds(5);

// Takes the coordinator through lock_coordinator on a thread of `worker` and shuts it down.
// It waits at most `lock_limit` for the lock, which a dictation still being handled holds;
// once the lock is taken the shutdown runs to its end, whose waits are bounded. Past the limit
// the exit goes on without the shutdown (the audio of a recording being recognised is on disk
// already) and false is returned; that thread then never shuts the coordinator down and ends
// with the process. `worker` lives as long as the process. Nothing happens without a coordinator.
bool shut_down_coordinator_on_exit(const std::shared_ptr<CoordinatorState>& coordinator, support::OwnedThreads& worker,
                                   std::chrono::milliseconds lock_limit = kExitLockLimit);
// After the shutdown: asks the event loop to end and waits a bounded time for it; a loop still
// in a pass then ends with the process. Nothing happens without a loop.
void end_event_loop_on_exit(const std::shared_ptr<EventLoopThread>& loop);

}  // namespace velloran::shell::coordinator
