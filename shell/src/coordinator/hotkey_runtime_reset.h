#pragma once
// Forgets the keys the hook believes are held, before the settings window takes the focus, so a
// key released while another window had it does not stay down.

#include "coordinator_state.h"

namespace velloran::shell::coordinator {

// Does nothing during a dictation or when the coordinator, registry or hook is unavailable.
void reset_hotkey_runtime_state(CoordinatorState& state);

}  // namespace velloran::shell::coordinator
