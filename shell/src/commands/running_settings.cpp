#include "commands/running_settings.h"

#include "coordinator/coordinator_lock.h"
#include "coordinator/coordinator_state.h"
#include "core/coordinator/coordinator.h"

namespace velloran::commands {

std::optional<settings::AppSettings> running_settings(const framework::App& app) {
  auto state = app.state<shell::coordinator::CoordinatorState>();
  if (!state) return std::nullopt;
  auto guard = shell::coordinator::lock_coordinator(*state);
  if (!guard) return std::nullopt;
  return (**guard)->get_settings();
}

}  // namespace velloran::commands
