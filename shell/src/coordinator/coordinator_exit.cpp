#include "coordinator_exit.h"

#include "coordinator_lock.h"
#include "core/coordinator/coordinator.h"

namespace velloran::shell::coordinator {

void shut_down_coordinator_on_exit(const std::shared_ptr<CoordinatorState>& coordinator) {
  if (!coordinator) return;
  auto guard = lock_coordinator(*coordinator);
  if (!guard || !**guard) return;
  (**guard)->shutdown();
}

}  // namespace velloran::shell::coordinator
