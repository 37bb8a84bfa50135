#include "core/coordinator_event_helpers.h"

#include "core/coordinator_audio.h"
#include "core/ui_callback.h"
#include "platform/windows/input_hooks_service.h"
#include "support/log.h"

namespace velloran::core {

namespace {
constexpr std::string_view kTarget = "core::coordinator_event_helpers";
}

platform::windows::HookSharedState* hook_flags(bus::ServiceRegistry& registry) {
  auto* service = registry.get<platform::windows::InputHookServiceWindows>();
  return service ? &service->manager().shared_state() : nullptr;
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
  if (!guard) return std::unexpected(std::move(guard).error());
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
  state.set_recording(false);
  state.set_processing(false);

  auto guard = bus::lock_registry(registry);
  if (!guard) return std::unexpected(std::move(guard).error());
  bus::ServiceRegistry& services = **guard;
  if (was_recording) {
    if (auto cancelled = cancel_audio_capture(services)) {
      if (!*cancelled)
        return std::unexpected(AppError::platform(fmt::format("Failed to cancel recording: {}", cancelled->error().message())));
      log::debug(kTarget, "AudioService cancelled");
    }
  }
  recover_system_audio(services);
  if (auto* flags = hook_flags(services)) {
    flags->recording_active.store(false);
    flags->processing_active.store(false);
    flags->cancel_requested.store(false);
    log::debug(kTarget, "InputHookManager recording/processing state set to false");
  }
  if (auto sent = event_bus.send_event(bus::event::StateChanged{"idle"}); !sent)
    log::warn(kTarget, "Failed to emit StateChanged event: {}", sent.error().message());
  emit_ui_state("idle");
  return {};
}

std::string error_notification_text(std::string_view message) {
  if (message.starts_with("Transcription failed:") || message.starts_with("Whisper model load failed:") ||
      message == "No Whisper model path found")
    return std::string(message);
  return fmt::format("Transcription failed: {}", message);
}

bool is_missing_model_error(std::string_view message) {
  return message.find("No Whisper model path found") != std::string_view::npos ||
         message.find("model load failed") != std::string_view::npos;
}

}  // namespace velloran::core
