#include "coordinator_event_loop.h"

#include <chrono>
#include <optional>

#include "core/coordinator/coordinator.h"
#include "core/coordinator/event_loop_step.h"
#include "root/root_log_target.h"
#include "support/log.h"

namespace velloran::shell::coordinator {

namespace {
using namespace std::chrono_literals;
// After a pass that handled nothing (a failure, or no bus to wait on) the lock stays free this
// long, so the loop neither spins nor keeps commands waiting for it from their turn.
constexpr auto kPassPause = 10ms;
// A poisoned lock is held this long before it is let go, so the error line does not flood the log.
constexpr auto kPoisonedPause = 100ms;
// Idle, the loop sleeps on the bus instead of taking the lock every 20 ms: a holder that poisons
// the lock wakes it. This is only a backstop.
constexpr auto kIdleWait = 30s;

enum class Pass { Handled, Failed, Stop };

Pass run_pass(CoordinatorState& state, support::Clock& clock) {
  auto taken = state.lock_with_poison_mark();
  if (taken.poisoned) {
    log::error(kRootLogTarget, "Failed to lock coordinator: {}",
               support::LockError{support::LockErrorKind::Poisoned}.message());
    clock.sleep_for(kPoisonedPause);
    return Pass::Failed;
  }
  auto& coordinator = *taken.guard;
  if (!coordinator) return Pass::Stop;
  auto step = coordinator->process_next_event();
  if (!step) {
    log::error(kRootLogTarget, "ApplicationCoordinator event error: {}", step.error().message());
    return Pass::Failed;
  }
  return *step ? Pass::Handled : Pass::Stop;
}

// The coordinator's event receiver, held apart from the coordinator so the loop can wait on it
// without the lock. Holding it keeps no sender alive: the bus can still disconnect.
bus::SharedEventReceiver event_receiver(CoordinatorState& state) {
  auto taken = state.lock_with_poison_mark();
  auto& coordinator = *taken.guard;
  return coordinator ? coordinator->event_receiver() : nullptr;
}

// Ends the loop's idle wait. Taken under the receiver lock and used after it is let go: the pass
// takes the coordinator lock first, so no thread may take the two the other way round.
std::optional<bus::EventReceiver::Waker> loop_waker(const bus::SharedEventReceiver& events) {
  if (!events) return std::nullopt;
  auto receiver = events->lock();
  if (!receiver) return std::nullopt;
  return (*receiver)->waker();
}

void wake(const std::optional<bus::EventReceiver::Waker>& waker) {
  if (waker) waker->wake();
}

// Wakes the loop's idle wait once the coordinator lock is poisoned, so the failure is reported
// at once rather than at the next event.
class PoisonWakesTheLoop {
 public:
  PoisonWakesTheLoop(CoordinatorState& state, const std::optional<bus::EventReceiver::Waker>& waker) : state_(state) {
    if (waker) state_.on_poison([waker] { wake(waker); });
  }
  ~PoisonWakesTheLoop() { state_.on_poison(nullptr); }
  PoisonWakesTheLoop(const PoisonWakesTheLoop&) = delete;
  PoisonWakesTheLoop& operator=(const PoisonWakesTheLoop&) = delete;

 private:
  CoordinatorState& state_;
};

void run_passes(CoordinatorState& coordinator, const bus::SharedEventReceiver& events, support::Clock& clock,
                const std::stop_token& stop) {
  while (!stop.stop_requested()) {
    // A pass with nothing queued would only take the lock and pause: it waits for work instead.
    while (events && !stop.stop_requested() && !coordinator.is_poisoned() &&
           !core::coordinator::wait_for_event(events, kIdleWait)) {
    }
    if (stop.stop_requested()) return;
    const Pass pass = run_pass(coordinator, clock);
    if (pass == Pass::Stop) return;
    // A key sends its events in a burst (the cursor, then the hotkey): the next one is taken as
    // soon as it is queued, not a pause later, which every press and release paid. Between
    // bursts the loop waits on the bus without the lock, so commands still get their turn.
    if (pass == Pass::Handled && events) continue;
    clock.sleep_for(kPassPause);
  }
}
}  // namespace

void coordinator_event_loop(std::shared_ptr<CoordinatorState> coordinator, support::Clock& clock,
                            std::stop_token stop) {
  log::info(kRootLogTarget, "ApplicationCoordinator event loop thread starting");
  const bus::SharedEventReceiver events = event_receiver(*coordinator);
  {
    const auto waker = loop_waker(events);
    const PoisonWakesTheLoop poison_wakes(*coordinator, waker);
    // A stop requested before the wait begins is not lost: the waker's mark ends the next wait.
    const std::stop_callback stop_wakes(stop, [&waker] { wake(waker); });
    run_passes(*coordinator, events, clock, stop);
  }
  log::info(kRootLogTarget, "ApplicationCoordinator event loop thread stopped");
  coordinator.reset();
}

bool start_owned_thread(support::StoppableThreads& owner, LoopBody body) {
  auto started = owner.start(std::move(body));
  if (!started) log::error(kRootLogTarget, "Failed to start a thread: {}", started.error());
  return started.has_value();
}

bool EventLoopThread::start(const ThreadStarter& starter, std::shared_ptr<CoordinatorState> coordinator,
                            support::Clock& clock) {
  return starter(thread_, [coordinator = std::move(coordinator), &clock](std::stop_token stop) mutable {
    coordinator_event_loop(std::move(coordinator), clock, std::move(stop));
  });
}

}  // namespace velloran::shell::coordinator
