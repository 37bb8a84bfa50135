#include "coordinator_exit.h"

#include <condition_variable>
#include <mutex>

#include "coordinator_lock.h"
#include "core/coordinator/coordinator.h"
#include "root/root_log_target.h"
#include "support/log.h"

namespace velloran::shell::coordinator {

namespace {
// Past the shutdown a pass has little left to do: the limit is for one caught in a hang.
constexpr auto kEventLoopEndLimit = std::chrono::seconds(2);

void shut_down(CoordinatorState& coordinator) {
  auto guard = lock_coordinator(coordinator);
  if (!guard || !**guard) return;
  (**guard)->shutdown();
}

// Between the exit and the thread that waits for the lock: who came first, the lock or the
// exit's patience running out.
struct Handover {
  std::mutex mutex;
  std::condition_variable changed;
  bool taken = false;
  bool given_up = false;
  bool done = false;
};
}  // namespace

bool shut_down_coordinator_on_exit(const std::shared_ptr<CoordinatorState>& coordinator, support::OwnedThreads& worker,
                                   std::chrono::milliseconds lock_limit) {
  if (!coordinator) return true;
  auto handover = std::make_shared<Handover>();
  auto started = worker.start([coordinator, handover] {
    auto guard = lock_coordinator(*coordinator);
    {
      std::lock_guard lock(handover->mutex);
      if (handover->given_up) return;
      handover->taken = true;
    }
    handover->changed.notify_all();
    if (guard && **guard) (**guard)->shutdown();
    {
      std::lock_guard lock(handover->mutex);
      handover->done = true;
    }
    handover->changed.notify_all();
  });
  if (!started) {
    log::error(kRootLogTarget, "Failed to start a thread: {}", started.error());
    shut_down(*coordinator);
    return true;
  }
  std::unique_lock lock(handover->mutex);
  if (!handover->changed.wait_for(lock, lock_limit, [&] { return handover->taken; })) {
    handover->given_up = true;
    log::warn(kRootLogTarget, "The coordinator was still busy {} ms into the exit; ending without its shutdown",
              lock_limit.count());
    return false;
  }
  handover->changed.wait(lock, [&] { return handover->done; });
  return true;
}

void end_event_loop_on_exit(const std::shared_ptr<EventLoopThread>& loop) {
  if (loop && !loop->end(kEventLoopEndLimit))
    log::warn(kRootLogTarget, "The event loop did not end within {} s of the exit", kEventLoopEndLimit.count());
}

}  // namespace velloran::shell::coordinator
