#include "commands/hotkey/mode_commands.h"

#include <fmt/format.h>

#include <optional>

#include "commands/hotkey/log_targets.h"
#include "core/coordinator/app_state.h"
#include "core/coordinator/coordinator.h"
#include "settings/app_settings.h"
#include "settings/enums.h"
#include "support/expected.h"
#include "support/log.h"

namespace velloran::commands::hotkey {

using shell::coordinator::CommandResult;
using shell::coordinator::CoordinatorState;
using shell::coordinator::lock_coordinator_directly;

CommandResult change_recording_mode(CoordinatorState& state, const std::string& mode) {
  log::info(kLogTarget, "Changing recording mode to: {}", support::log_value(mode));
  auto guard = lock_coordinator_directly(state);
  if (!guard) return forward_error(std::move(guard));
  auto& coordinator = **guard;
  auto settings = coordinator->get_settings();
  // The settings' spellings, unfolded: this command takes them exactly.
  auto chosen = settings::variant_spelled<settings::RecordingMode>(mode);
  if (!chosen) return std::unexpected(fmt::format("Invalid recording mode: {}", mode));
  settings.recording_mode = *chosen;
  if (auto updated = coordinator->update_settings(settings); !updated)
    return std::unexpected(fmt::format("Failed to update recording mode: {}", updated.error().message()));
  log::info(kLogTarget, "Recording mode updated successfully via Coordinator -> InputHookManager");
  return {};
}

CommandResult trigger_hotkey_fallback(CoordinatorState& state, const std::string& phase) {
  auto guard = lock_coordinator_directly(state);
  if (!guard) return forward_error(std::move(guard));
  auto& coordinator = **guard;
  const bool toggle = coordinator->get_settings().recording_mode == settings::RecordingMode::Toggle;
  bus::HotkeyAction action;
  if (phase == "press") {
    action = toggle && coordinator->state()->is_recording() ? bus::HotkeyAction::Stop : bus::HotkeyAction::Start;
  } else if (phase == "release") {
    if (toggle) return {};
    action = bus::HotkeyAction::Stop;
  } else {
    return std::unexpected(fmt::format("Invalid hotkey fallback phase: {}", phase));
  }
  if (auto handled = coordinator->handle_event(bus::event::HotkeyPressed{action}); !handled)
    return std::unexpected(fmt::format("Failed to {} recording from window fallback: {}",
                                       action == bus::HotkeyAction::Stop ? "stop" : "start",
                                       handled.error().message()));
  return {};
}

}  // namespace velloran::commands::hotkey
