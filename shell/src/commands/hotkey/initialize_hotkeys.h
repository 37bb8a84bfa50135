#pragma once
// The start-up step that confirms the coordinator is reachable and names the configured hotkey;
// the input-hook service has already put it on the hook.

#include "coordinator/coordinator_state.h"
#include "coordinator/coordinator_access.h"

namespace velloran::commands::hotkey {

shell::coordinator::CommandResult initialize_hotkeys(shell::coordinator::CoordinatorState& state);

}  // namespace velloran::commands::hotkey
