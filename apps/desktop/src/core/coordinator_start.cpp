// The start of a dictation.

#include "core/coordinator.h"
#include "core/coordinator_audio.h"
#include "core/coordinator_event_helpers.h"
#include "core/cursor_cache.h"
#include "core/stage_timing.h"
#include "core/ui_callback.h"
#include "services/context_service.h"
#include "support/log.h"

namespace velloran::core {

namespace {
constexpr std::string_view kTarget = "core::coordinator";

void log_start_timing(std::string_view stage, std::uint64_t ms) {
  if (!log::enabled(log::Level::Info)) return;
  log::info(kTarget, "[stage-timing] start->{}={}", stage, ms);
  log::info(kTarget, "[stage-timing] hotkey->{}={}", stage, ms);
}
}  // namespace

AppResult<void> ApplicationCoordinator::start_recording() {
  support::Clock& clock = *environment_.clock;
  const auto t_start = clock.steady_now();
  const settings::AppSettings settings = state_->get_settings();

  // An unreadable pointer position counts as (0, 0).
  os::ScreenPoint point;
  if (environment_.desktop.keyboard) point = environment_.desktop.keyboard->cursor_position().value_or(os::ScreenPoint{});
  cache_cursor_position(point.x, point.y);
  log::debug(kTarget, "Cached cursor position: ({}, {})", point.x, point.y);
  log::debug(kTarget, "Updated cursor position cache to ({}, {})", point.x, point.y);

  if (!whisper::resolve_model_path(*environment_.model_locator, settings.selected_model, settings.model_path)) {
    AppError missing = AppError::config("No Whisper model path found");
    log::warn(kTarget, "Recording blocked: {}", missing.message());
    emit_ui_state("error-missing-model");
    return std::unexpected(std::move(missing));
  }

  emit_ui_state("recording");
  log_start_timing("recording_ui_ms", elapsed_ms(clock, t_start));

  auto registry = bus::lock_registry(*registry_);
  if (!registry) {
    // Nothing records: the UI must not stay on "recording".
    emit_ui_state("idle");
    return std::unexpected(std::move(registry).error());
  }
  bus::ServiceRegistry& services = **registry;

  if (auto started = start_audio_capture(services)) {
    if (!*started) {
      const std::string error = started->error().message();
      log::error(kTarget, "Failed to start AudioService: {}", error);
      if (auto sent = event_bus_->send_event(bus::event::StateChanged{"idle"}); !sent)
        log::warn(kTarget, "Failed to emit StateChanged(idle) after audio start failure: {}", sent.error().message());
      emit_ui_state("error-microphone");
      return std::unexpected(AppError::platform(fmt::format("Failed to start recording: {}", error)));
    }
    log::debug(kTarget, "AudioService started successfully");
  } else {
    log::warn(kTarget, "AudioService not found in registry");
  }

  state_->set_recording(true);
  log::debug(kTarget, "Set is_recording flag to true");

  if (auto* flags = hook_flags(services)) {
    flags->cancel_requested.store(false);
    flags->recording_active.store(true);
    log::debug(kTarget, "InputHookManager recording state set to true");
  } else {
    log::warn(kTarget, "InputHookServiceWindows not found in registry");
  }

  recording_context_.reset();
  if (settings.context_awareness_enabled) {
    if (auto* context = services.get<services::ContextAwarenessService>()) {
      if (auto captured = context->capture_context()) {
        recording_context_ = *captured;
        log::debug(kTarget, "Context captured: window='{}', process='{}'", captured->window_title,
                   captured->process_name);
      } else {
        log::warn(kTarget, "Failed to capture context: {}", captured.error().message());
      }
    } else {
      log::warn(kTarget, "ContextAwarenessService not found in registry");
    }
  }

  send_or_warn(bus::event::StateChanged{"recording"}, "Failed to emit StateChanged event: ");
  log_start_timing("recording_ready_ms", elapsed_ms(clock, t_start));
  log::info(kTarget, "Recording workflow started successfully");
  return {};
}

}  // namespace velloran::core
