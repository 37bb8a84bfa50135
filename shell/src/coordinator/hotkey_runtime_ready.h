#pragma once
// Whether the keyboard hook is up with a hotkey set, as the tray asks before it opens settings.

#include <atomic>
#include <memory>

#include "coordinator_state.h"

namespace velloran::shell::coordinator {

// Set by the setup sequence once the hotkeys are initialized; read from any thread.
std::atomic<bool>& hotkey_runtime_ready();

// The flag, a running hook and a main hotkey all present. Every failure on the way (no
// coordinator, a poisoned coordinator or registry lock, no input-hook service) reads as false.
// The hook is asked whatever the flag says.
bool is_hotkey_runtime_ready(const std::shared_ptr<CoordinatorState>& coordinator);

}  // namespace velloran::shell::coordinator
