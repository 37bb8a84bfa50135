#pragma once
// The thread that feeds the coordinator its events, and its owner.

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

#include "coordinator_state.h"
#include "support/clock.h"
#include "support/stoppable_threads.h"

namespace velloran::shell::coordinator {

// Runs until the event bus is disconnected, the coordinator is taken out of its state or the
// stop is requested (which wakes its wait on the bus), then drops its share of the coordinator.
// A poisoned coordinator lock is logged on every pass and never ends the thread.
void coordinator_event_loop(std::shared_ptr<CoordinatorState> coordinator,
                            support::Clock& clock = support::SystemClock::instance(), std::stop_token stop = {});

using LoopBody = std::move_only_function<void(std::stop_token)>;
// Starts the body on a thread of the owner; false when none can be started. Tests keep the
// body instead.
using ThreadStarter = std::function<bool(support::StoppableThreads& owner, LoopBody body)>;
bool start_owned_thread(support::StoppableThreads& owner, LoopBody body);

// The event-loop thread, in the app's managed state: the final exit ends it after the
// coordinator's shutdown. Its own end asks the same and joins it.
class EventLoopThread {
 public:
  // False when the starter could not start it.
  bool start(const ThreadStarter& starter, std::shared_ptr<CoordinatorState> coordinator, support::Clock& clock);
  // Asks the loop to end and waits at most the limit for it; true when it ended.
  bool end(std::chrono::milliseconds limit) { return thread_.stop_within(limit); }
  // Started and not yet ended.
  bool running() const { return thread_.running() > 0; }

 private:
  support::StoppableThreads thread_;
};

}  // namespace velloran::shell::coordinator
