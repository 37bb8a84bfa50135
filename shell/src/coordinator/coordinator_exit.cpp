#include "coordinator_exit.h"

#include "coordinator_lock.h"
#include "core/coordinator/coordinator.h"
#include "root/root_log_target.h"
#include "support/log.h"

namespace velloran::shell::coordinator {

namespace {
// Past the shutdown a pass has little left to do: the limit is for one caught in a hang.
constexpr auto kEventLoopEndLimit = std::chrono::seconds(2);
}  // namespace

void shut_down_coordinator_on_exit(const std::shared_ptr<CoordinatorState>& coordinator) {
  if (!coordinator) return;
  auto guard = lock_coordinator(*coordinator);
  if (!guard || !**guard) return;
  (**guard)->shutdown();
}

void end_event_loop_on_exit(const std::shared_ptr<EventLoopThread>& loop) {
  if (loop && !loop->end(kEventLoopEndLimit))
    log::warn(kRootLogTarget, "The event loop did not end within {} s of the exit", kEventLoopEndLimit.count());
}

}  // namespace velloran::shell::coordinator
