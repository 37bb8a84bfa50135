#pragma once
// The one coordinator of the process behind its lock. Managed state, the event-loop thread and
// the update checker share it through a shared_ptr.

#include <memory>

#include "support/guarded.h"

// Declared only: the many files that pass the state on need not see the coordinator's whole
// environment; those that call into it include core/coordinator/coordinator.h.
namespace velloran::core::coordinator {
class ApplicationCoordinator;
}

namespace velloran::shell::coordinator {

using CoordinatorState =
    support::Guarded<std::unique_ptr<core::coordinator::ApplicationCoordinator>, support::LockRank::Coordinator>;
using CoordinatorGuard = CoordinatorState::Guard;

}  // namespace velloran::shell::coordinator
