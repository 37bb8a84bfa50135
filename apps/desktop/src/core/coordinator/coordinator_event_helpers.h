#pragma once
// What the coordinator does for the events that need more than a log line, apart from the
// start and the stop of a recording.

#include <string>
#include <string_view>

#include "core/coordinator/app_state.h"
#include "bus/event_bus.h"
#include "bus/registry.h"
#include "errors.h"
#include "settings/app_settings.h"

namespace velloran::core::coordinator {

// Hands the settings to every service's update_config; a failing service is logged under
// `target` and the others still get them.
void apply_settings_to_services(bus::ServiceRegistry& registry, const settings::AppSettings& settings,
                                std::string_view target);

// The second application of a change, from the SettingsChanged event.
AppResult<void> handle_settings_changed(const settings::AppSettings& settings, bus::GuardedRegistry& registry);

// Escape: abandons the dictation without recognition and returns every flag and the UI to idle.
AppResult<void> handle_recording_cancelled(AppState& state, bus::GuardedRegistry& registry, const bus::EventBus& event_bus);

// The toast text of an Error event: the message itself when it already says what failed,
// else the message after "Transcription failed: ".
std::string error_notification_text(std::string_view message);
// Whether an Error event means the model is missing or cannot be loaded.
bool is_missing_model_error(std::string_view message);

}  // namespace velloran::core::coordinator
