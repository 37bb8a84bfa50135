#pragma once
// How the hotkey commands reach the coordinator and its input hooks: the lock taken directly,
// without the retries of lock_coordinator, so a poisoned lock fails the command at once.

#include <functional>
#include <string>
#include <string_view>

#include "coordinator_state.h"
#include "platform/windows/input_hooks.h"
#include "support/expected.h"

namespace velloran::shell::coordinator {

using CommandResult = Expected<void, std::string>;

// A poisoned lock gives the prefix followed by the lock's report.
Expected<CoordinatorGuard, std::string> lock_coordinator_directly(
    CoordinatorState& state, std::string_view failure_prefix = "Failed to lock coordinator: ");

// Runs the action on the registered input-hook manager while the service registry is locked.
CommandResult with_input_hooks(core::coordinator::ApplicationCoordinator& coordinator,
                               const std::function<CommandResult(platform::windows::InputHookManager&)>& action);

// The stored hotkey, read under its own short hold of the lock.
Expected<std::string, std::string> stored_hotkey(CoordinatorState& state);

}  // namespace velloran::shell::coordinator
