#pragma once
// The two process-wide slots that join the hook procedure to its manager: the shared state the
// procedure works on, and the handle of the installed hook.

#include <memory>

#include "os/keyboard_hook.h"
#include "platform/windows/input_hooks_state.h"

namespace velloran::platform::windows::hook_slots {

std::shared_ptr<HookSharedState> hook_context();
void set_hook_context(std::shared_ptr<HookSharedState> state);
void clear_hook_context();

void store_hook_handle(std::unique_ptr<os::InstalledHook> hook);
// Removes the installed hook, if one is stored, and empties the slot; true when one was there.
bool remove_hook_handle();

}  // namespace velloran::platform::windows::hook_slots
