#pragma once
// The recording-mode command and the fallback that drives a dictation from a window's own keys.

#include <string>

#include "coordinator/coordinator_state.h"
#include "coordinator/coordinator_access.h"

namespace velloran::commands::hotkey {

// "toggle", "push_to_talk" or "pushtotalk", exactly; the hook follows through the settings update.
shell::coordinator::CommandResult change_recording_mode(shell::coordinator::CoordinatorState& state, const std::string& mode);

// "press" or "release"; the start or the whole stop runs under the lock before this returns.
shell::coordinator::CommandResult trigger_hotkey_fallback(shell::coordinator::CoordinatorState& state, const std::string& phase);

}  // namespace velloran::commands::hotkey
