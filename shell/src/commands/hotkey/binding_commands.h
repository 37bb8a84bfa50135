#pragma once
// The page commands that change, suspend and resume the main hotkey, and the step that puts a
// hotkey on the running hook.

#include <string>
#include <string_view>

#include "coordinator/coordinator_state.h"
#include "commands/hotkey/binding_result.h"
#include "coordinator/coordinator_access.h"
#include "support/expected.h"

namespace velloran::commands::hotkey {

// Takes the coordinator lock itself: never call it while holding that lock.
shell::coordinator::CommandResult apply_hotkey_to_runtime(shell::coordinator::CoordinatorState& state, std::string_view hotkey);

// Saves and applies the hotkey; when the hook refuses it, the old one goes back into the
// settings and onto the hook. Fails outright only when a lock is unusable.
Expected<BindingChangeResult, std::string> change_binding(shell::coordinator::CoordinatorState& state, const std::string& new_binding);
Expected<BindingChangeResult, std::string> reset_binding(shell::coordinator::CoordinatorState& state);

// Takes the main hotkey off the hook while the pages record a new one; the setting stays.
shell::coordinator::CommandResult suspend_binding(shell::coordinator::CoordinatorState& state);
// Puts the stored hotkey back on the hook.
shell::coordinator::CommandResult resume_binding(shell::coordinator::CoordinatorState& state);

}  // namespace velloran::commands::hotkey
