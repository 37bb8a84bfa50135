#include "coordinator/coordinator_access.h"

#include <fmt/format.h>

#include "bus/registry.h"
#include "core/coordinator/coordinator.h"
#include "platform/windows/input_hooks_service.h"
#include "settings/app_settings.h"

namespace velloran::shell::coordinator {

Expected<CoordinatorGuard, std::string> lock_coordinator_directly(CoordinatorState& state,
                                                                       std::string_view failure_prefix) {
  auto guard = state.lock();
  if (!guard) return std::unexpected(fmt::format("{}{}", failure_prefix, guard.error().message()));
  return std::move(*guard);
}

CommandResult with_input_hooks(core::coordinator::ApplicationCoordinator& coordinator,
                               const std::function<CommandResult(platform::windows::InputHookManager&)>& action) {
  auto registry = coordinator.registry()->lock();
  if (!registry) return std::unexpected(fmt::format("Failed to lock service registry: {}", registry.error().message()));
  auto* hooks = (*registry)->get<platform::windows::InputHookServiceWindows>();
  if (!hooks) return std::unexpected(std::string("InputHookServiceWindows not found in registry"));
  return action(hooks->manager());
}

Expected<std::string, std::string> stored_hotkey(CoordinatorState& state) {
  auto guard = lock_coordinator_directly(state);
  if (!guard) return forward_error(std::move(guard));
  return (**guard)->get_settings().hotkey;
}

}  // namespace velloran::shell::coordinator
