#include "core/coordinator/coordinator_event_helpers.h"

#include "core/coordinator/coordinator_audio.h"
#include "core/coordinator/dictation_phase.h"
#include "core/ui_callback.h"
#include "support/log.h"

namespace velloran::core::coordinator {

namespace {
constexpr std::string_view kTarget = "core::coordinator_event_helpers";
}

void apply_settings_to_services(bus::ServiceRegistry& registry, const settings::AppSettings& settings,
                                std::string_view target) {
  registry.for_each([&](bus::Service& service) {
    if (auto updated = service.update_config(settings); updated)
      log::info(target, "Service {} updated configuration", service.name());
    else
      log::error(target, "Service {} failed to update configuration: {}", service.name(), updated.error().message());
  });
}

AppResult<void> handle_settings_changed(const settings::AppSettings& settings, bus::GuardedRegistry& registry) {
  log::info(kTarget, "Settings changed event received");
  auto guard = bus::lock_registry(registry);
  if (!guard) return forward_error(std::move(guard));
  apply_settings_to_services(**guard, settings, kTarget);
  return {};
}

AppResult<void> handle_recording_cancelled(AppState& state, bus::GuardedRegistry& registry, const bus::EventBus& event_bus) {
  const bool was_recording = state.is_recording();
  const bool was_processing = state.is_processing();
  if (!was_recording && !was_processing) {
    log::debug(kTarget, "Recording cancelled but not recording or processing, ignoring");
    return {};
  }
  log::info(kTarget, "Recording cancelled, stopping without transcription");

  // A cancel that fails still ends the dictation: every copy of the phase goes back to idle
  // and the error is returned after.
  std::optional<AppError> failure;
  auto cancel_capture = [&] {
    auto guard = bus::lock_registry(registry);
    if (!guard) {
      failure = std::move(guard).error();
      return;
    }
    bus::ServiceRegistry& services = **guard;
    if (was_recording) {
      auto cancelled = cancel_audio_capture(services);
      if (cancelled) {
        log::debug(kTarget, "AudioService cancelled");
      } else if (auto* error = std::get_if<ServiceError>(&cancelled.error())) {
        failure = AppError::platform(fmt::format("Failed to cancel recording: {}", error->message()));
        return;
      }
    }
    recover_system_audio(services);
  };
  PhaseKeeper(state, event_bus, kTarget)
      .transition(DictationPhase::Idle, {.hooks = find_dictation_hooks_ignoring_poison(registry),
                                         .warn_without_hooks = false,
                                         .between = cancel_capture});
  if (failure) return std::unexpected(std::move(*failure));
  return {};
}

std::string error_notification_text(std::string_view message) {
  if (message.starts_with("Transcription failed:") || message.starts_with("Whisper model load failed:") ||
      message.starts_with("No Whisper model path found"))
    return std::string(message);
  return fmt::format("Transcription failed: {}", message);
}

bool is_missing_model_error(std::string_view message) {
  return message.find("No Whisper model path found") != std::string_view::npos ||
         message.find("model load failed") != std::string_view::npos;
}

}  // namespace velloran::core::coordinator
