#pragma once
// The one coordinator of the process behind its lock. Managed state, the event-loop thread and
// the update checker share it through a shared_ptr.

#include <memory>

#include "core/coordinator.h"
#include "support/guarded.h"

namespace velloran::shell {

using CoordinatorState = support::Guarded<std::unique_ptr<core::ApplicationCoordinator>>;
using CoordinatorGuard = CoordinatorState::Guard;

}  // namespace velloran::shell
