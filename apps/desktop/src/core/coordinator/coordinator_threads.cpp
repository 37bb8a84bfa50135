#include "core/coordinator/coordinator_threads.h"

#include <utility>

namespace velloran::core::coordinator {

PersistenceWorker CoordinatorThreads::start_persistence(PersistenceEnvironment environment) {
  return spawn_persistence_worker(std::move(environment));
}

bool CoordinatorThreads::start_paste(support::OwnedThreads& owner, PasteRequest request, const support::Clock& clock) {
  return spawn_paste_thread(owner, std::move(request), clock);
}

void CoordinatorThreads::at_stop_step_for_testing(StopStep) {}

}  // namespace velloran::core::coordinator
