#include "hotkey_runtime_reset.h"

#include "core/coordinator/app_state.h"
#include "core/coordinator/coordinator.h"
#include "coordinator/coordinator_access.h"
#include "root/root_log_target.h"
#include "support/log.h"

namespace velloran::shell::coordinator {

void reset_hotkey_runtime_state(CoordinatorState& state) {
  {
    auto guard = lock_coordinator_directly(state, "");
    if (!guard) {
      log::debug(kRootLogTarget, "Skipping windows hotkey runtime-state reset: failed to lock coordinator: {}",
                 guard.error());
      return;
    }
    auto& coordinator = **guard;
    if (coordinator->state()->is_recording() || coordinator->state()->is_processing()) {
      log::debug(kRootLogTarget, "Skipping windows hotkey runtime-state reset: coordinator is busy");
      return;
    }
    auto reset = with_input_hooks(*coordinator, [](platform::windows::InputHookManager& manager) {
      manager.reset_runtime_state();
      return CommandResult{};
    });
    if (!reset) return;
  }
  log::debug(kRootLogTarget, "Windows hotkey runtime-state reset before settings focus");
}

}  // namespace velloran::shell::coordinator
