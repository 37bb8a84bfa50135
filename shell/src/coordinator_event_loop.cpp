#include "coordinator_event_loop.h"

#include <chrono>

#include "core/event_loop_step.h"
#include "root_log_target.h"
#include "support/log.h"

namespace velloran::shell {

namespace {
using namespace std::chrono_literals;
// Between passes the lock stays free this long, so commands waiting for it get their turn.
constexpr auto kPassPause = 10ms;
// A poisoned lock is held this long before it is let go, so the error line does not flood the log.
constexpr auto kPoisonedPause = 100ms;
// Idle, the loop sleeps on the bus instead of taking the lock every 20 ms; once in this long it
// makes a pass anyway, so a lock poisoned while it slept is still reported.
constexpr auto kIdleWait = 1000ms;

enum class Pass { Again, Stop };

Pass run_pass(CoordinatorState& state, support::Clock& clock) {
  auto taken = state.lock_with_poison_mark();
  if (taken.poisoned) {
    log::error(kRootLogTarget, "Failed to lock coordinator: {}",
               support::LockError{support::LockErrorKind::Poisoned}.message());
    clock.sleep_for(kPoisonedPause);
    return Pass::Again;
  }
  auto& coordinator = *taken.guard;
  if (!coordinator) return Pass::Stop;
  auto step = coordinator->process_next_event();
  if (!step) {
    log::error(kRootLogTarget, "ApplicationCoordinator event error: {}", step.error().message());
    return Pass::Again;
  }
  return *step ? Pass::Again : Pass::Stop;
}

// The coordinator's event receiver, held apart from the coordinator so the loop can wait on it
// without the lock. Holding it keeps no sender alive: the bus can still disconnect.
bus::SharedEventReceiver event_receiver(CoordinatorState& state) {
  auto taken = state.lock_with_poison_mark();
  auto& coordinator = *taken.guard;
  return coordinator ? coordinator->event_receiver() : nullptr;
}
}  // namespace

void coordinator_event_loop(std::shared_ptr<CoordinatorState> coordinator, support::Clock& clock) {
  log::info(kRootLogTarget, "ApplicationCoordinator event loop thread starting");
  const bus::SharedEventReceiver events = event_receiver(*coordinator);
  while (true) {
    if (events && !coordinator->is_poisoned()) core::wait_for_event(events, kIdleWait);
    if (run_pass(*coordinator, clock) == Pass::Stop) break;
    clock.sleep_for(kPassPause);
  }
  log::info(kRootLogTarget, "ApplicationCoordinator event loop thread stopped");
  coordinator.reset();
}

}  // namespace velloran::shell
