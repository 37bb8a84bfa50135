#include "commands/hotkey/binding_commands.h"

#include <fmt/format.h>

#include "commands/hotkey/log_targets.h"
#include "core/coordinator/coordinator.h"
#include "settings/app_settings.h"
#include "support/log.h"
#include "support/utf8.h"

namespace velloran::commands::hotkey {

using shell::coordinator::CommandResult;
using shell::coordinator::CoordinatorState;
using shell::coordinator::lock_coordinator_directly;
using shell::coordinator::stored_hotkey;
using shell::coordinator::with_input_hooks;

namespace {
using support::log_value;

// Stores the hotkey through update_settings under one hold of the lock.
Expected<AppResult<void>, std::string> store_hotkey(CoordinatorState& state, const std::string& hotkey,
                                                         std::string_view lock_failure_prefix) {
  auto guard = lock_coordinator_directly(state, lock_failure_prefix);
  if (!guard) return forward_error(std::move(guard));
  auto& coordinator = **guard;
  auto settings = coordinator->get_settings();
  settings.hotkey = hotkey;
  return coordinator->update_settings(settings);
}

// The old hotkey back in the settings and on the hook; the rollback's own failure, if any.
Expected<std::optional<std::string>, std::string> roll_back(CoordinatorState& state, const std::string& old_hotkey) {
  auto restored = store_hotkey(state, old_hotkey, "Failed to lock coordinator for rollback: ");
  if (!restored) return forward_error(std::move(restored));
  if (!*restored) return fmt::format("Failed to rollback settings: {}", restored->error().message());
  if (auto applied = apply_hotkey_to_runtime(state, old_hotkey); !applied) return applied.error();
  return std::nullopt;
}
}  // namespace

CommandResult apply_hotkey_to_runtime(CoordinatorState& state, std::string_view hotkey) {
  auto guard = lock_coordinator_directly(state);
  if (!guard) return forward_error(std::move(guard));
  return with_input_hooks(***guard, [&](platform::windows::InputHookManager& manager) -> CommandResult {
    if (!manager.set_main_hotkey(hotkey))
      return std::unexpected(fmt::format("Failed to apply hotkey '{}' in InputHookManager", hotkey));
    return {};
  });
}

Expected<BindingChangeResult, std::string> change_binding(CoordinatorState& state, const std::string& new_binding) {
  log::info(kLogTarget, "Requesting hotkey change to: {}", log_value(new_binding));
  if (support::trim_white_space(new_binding).empty()) {
    log::error(kLogTarget, "Hotkey validation failed: input is empty");
    return BindingChangeResult::failed("Hotkey cannot be empty");
  }
  log::info(kLogTarget, "Hotkey validation passed for: '{}'", log_value(new_binding));

  auto old_hotkey = stored_hotkey(state);
  if (!old_hotkey) return forward_error(std::move(old_hotkey));

  auto stored = store_hotkey(state, new_binding, "Failed to lock coordinator: ");
  if (!stored) return forward_error(std::move(stored));
  if (!*stored) {
    const std::string message = stored->error().message();
    log::error(kLogTarget, "Failed to update settings: {}", message);
    return BindingChangeResult::failed("Failed to update settings: " + message);
  }

  auto applied = apply_hotkey_to_runtime(state, new_binding);
  if (applied) {
    log::info(kLogTarget, "Hotkey setting updated successfully");
    return BindingChangeResult::applied(new_binding);
  }
  log::error(kLogTarget, "Failed to apply updated Windows hotkey '{}' in runtime: {}", log_value(new_binding),
             log_value(applied.error()));
  auto rollback = roll_back(state, *old_hotkey);
  if (!rollback) return forward_error(std::move(rollback));
  if (!*rollback) return BindingChangeResult::failed(fmt::format("Failed to apply hotkey in runtime: {}", applied.error()));
  return BindingChangeResult::failed(
      fmt::format("Failed to apply hotkey in runtime: {}. Rollback failed: {}", applied.error(), **rollback));
}

Expected<BindingChangeResult, std::string> reset_binding(CoordinatorState& state) {
  log::info(kLogTarget, "Resetting hotkey binding to default");
  return change_binding(state, std::string(DEFAULT_HOTKEY));
}

CommandResult suspend_binding(CoordinatorState& state) {
  log::info(kLogTarget, "Suspending primary hotkey binding on Windows");
  {
    auto guard = lock_coordinator_directly(state);
    if (!guard) return forward_error(std::move(guard));
    auto cleared = with_input_hooks(***guard, [](platform::windows::InputHookManager& manager) -> CommandResult {
      manager.clear_main_hotkey();
      return {};
    });
    if (!cleared) return cleared;
  }
  log::info(kLogTarget, "Hotkey suspended successfully on Windows");
  return {};
}

CommandResult resume_binding(CoordinatorState& state) {
  log::info(kLogTarget, "Resuming primary hotkey binding on Windows");
  auto hotkey = stored_hotkey(state);
  if (!hotkey) return forward_error(std::move(hotkey));
  if (auto applied = apply_hotkey_to_runtime(state, *hotkey); !applied) return applied;
  auto resumed = stored_hotkey(state);
  if (!resumed) return forward_error(std::move(resumed));
  log::info(kLogTarget, "Hotkey resumed successfully on Windows: {}", log_value(*resumed));
  return {};
}

}  // namespace velloran::commands::hotkey
