#include "platform/windows/input_hooks_slots.h"

#include "support/guarded.h"

namespace velloran::platform::windows::hook_slots {

namespace {

support::Guarded<std::shared_ptr<HookSharedState>>& context_slot() {
  static support::Guarded<std::shared_ptr<HookSharedState>> slot;
  return slot;
}

support::Guarded<std::unique_ptr<os::InstalledHook>>& handle_slot() {
  static support::Guarded<std::unique_ptr<os::InstalledHook>> slot;
  return slot;
}

}  // namespace

std::shared_ptr<HookSharedState> hook_context() { return *context_slot().lock_ignoring_poison(); }

void set_hook_context(std::shared_ptr<HookSharedState> state) {
  std::shared_ptr<HookSharedState> previous;
  {
    auto slot = context_slot().lock_ignoring_poison();
    previous = std::exchange(*slot, std::move(state));
  }
}

void clear_hook_context() { set_hook_context(nullptr); }

void store_hook_handle(std::unique_ptr<os::InstalledHook> hook) {
  auto slot = handle_slot().lock_ignoring_poison();
  *slot = std::move(hook);
}

bool remove_hook_handle() {
  auto slot = handle_slot().lock_ignoring_poison();
  if (!*slot) return false;
  slot->reset();
  return true;
}

}  // namespace velloran::platform::windows::hook_slots
