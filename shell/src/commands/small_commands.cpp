#include "commands/small_commands.h"

#include <fmt/format.h>

#include "bus/events.h"
#include "bus/registry.h"
#include "commands/command_log.h"
#include "coordinator/coordinator_lock.h"
#include "core/coordinator/app_state.h"
#include "core/coordinator/coordinator.h"
#include "framework/app.h"
#include "framework/app_context.h"
#include "managers/audio.h"
#include "platform/windows/input_hooks_service.h"
#include "settings/paths.h"
#include "settings/settings_file.h"
#include "support/expected.h"
#include "support/log.h"

namespace velloran::commands {

namespace {

constexpr std::string_view kTarget = "commands::small_commands";

using framework::Answer;
using framework::Json;

// The press count of the input hooks, 0 when the registry cannot be read or has no hooks.
std::uint64_t hotkey_press_count(const core::coordinator::ApplicationCoordinator& coordinator) {
  auto registry = coordinator.registry()->lock();
  if (!registry) return 0;
  const auto* hooks = (*registry)->get<platform::windows::InputHookServiceWindows>();
  return hooks == nullptr ? 0 : hooks->manager().hotkey_press_count();
}

}  // namespace

Answer get_app_version(const framework::App& app) { return app.package_info().version.to_string(); }

Answer get_platform() { return "windows"; }

Answer get_portable_mode(const CommandServices& services) {
  return settings::is_portable_mode(*services.facilities.process);
}

Answer get_runtime_state(shell::coordinator::CoordinatorState& coordinator) {
  auto guard = shell::coordinator::lock_coordinator(coordinator);
  if (!guard) return forward_error(std::move(guard));
  const auto& current = **guard;
  const std::uint64_t presses = hotkey_press_count(*current);
  const auto& state = *current->state();
  Json answer = Json::object();
  answer["is_recording"] = state.is_recording();
  answer["is_processing"] = state.is_processing();
  answer["hotkey_press_count"] = presses;
  return answer;
}

Answer get_autostart_enabled(const CommandServices& services) {
  auto enabled = services.startup_entry.is_enabled();
  if (!enabled) return forward_error(std::move(enabled));
  return *enabled;
}

Answer list_microphones(const CommandServices& services) {
  auto manager = managers::AudioManager::create(services.audio_host);
  if (!manager) return std::unexpected(fmt::format("Failed to create audio manager: {}", manager.error().message()));
  auto devices = manager->list_input_devices();
  if (!devices) return std::unexpected(fmt::format("Failed to list microphones: {}", devices.error().message()));
  Json answer = Json::array();
  for (const auto& device : *devices) answer.push_back(Json{{"name", device.name}, {"is_default", device.is_default}});
  return answer;
}

Answer check_permissions() { return Json::array(); }

Answer cancel_recording(shell::coordinator::CoordinatorState& coordinator) {
  log::info(kTarget, "{}cancel_recording called", kCommandTag);
  auto guard = shell::coordinator::lock_coordinator(coordinator);
  if (!guard) return forward_error(std::move(guard));
  if (auto handled = (**guard)->handle_event(bus::event::RecordingCancelled{}); !handled)
    return std::unexpected(fmt::format("Failed to cancel recording: {}", handled.error().message()));
  return Json(nullptr);
}

Answer open_settings_file(const CommandServices& services) {
  // Its failure is logged by the operation itself; the page is never told.
  (void)settings::open_settings_file(*services.facilities.environment, *services.facilities.process,
                                     *services.facilities.file_trust, *services.facilities.launcher);
  return Json(nullptr);
}

Answer debug_set_missing_permissions() {
  return std::unexpected(std::string("debug_set_missing_permissions is only available in debug builds"));
}

Answer nothing_to_do() { return Json(nullptr); }

}  // namespace velloran::commands
