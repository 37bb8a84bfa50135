// The start of a dictation.

#include "bus/event_bus.h"
#include "bus/events.h"
#include "bus/registry.h"
#include "core/coordinator/app_state.h"
#include "core/coordinator/coordinator.h"
#include "core/coordinator/coordinator_audio.h"
#include "core/coordinator/coordinator_environment.h"
#include "core/coordinator/cursor_cache.h"
#include "core/coordinator/dictation_phase.h"
#include "core/log_targets.h"
#include "core/coordinator/stage_timing.h"
#include "core/ui_callback.h"
#include "core/whisper/model_path.h"
#include "services/context_service.h"
#include "settings/app_settings.h"
#include "support/expected.h"
#include "support/log.h"
#include "toast_queue.h"

namespace velloran::core::coordinator {

namespace {
constexpr std::string_view kTarget = kCoordinatorLogTarget;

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

  if (!whisper::resolve_model_path(environment_.model_locator, settings.selected_model, settings.model_path)) {
    const std::string why = whisper::missing_model_message(environment_.model_locator, settings.model_path);
    AppError missing = AppError::config(why);
    log::warn(kTarget, "Recording blocked: {}", missing.message());
    emit_ui_state(UiState::ErrorMissingModel);
    // The pill says only that the model is missing; a file the user named and we refused needs its reason.
    if (whisper::refused_named_model_file(environment_.model_locator, settings.model_path)) toasts_->post("Error", why);
    return std::unexpected(std::move(missing));
  }

  emit_ui_state(UiState::Recording);
  log_start_timing("recording_ui_ms", elapsed_ms(clock, t_start));

  auto registry = bus::lock_registry(*registry_);
  if (!registry) {
    // Nothing records: the UI must not stay on "recording".
    emit_ui_state(UiState::Idle);
    return forward_error(std::move(registry));
  }
  bus::ServiceRegistry& services = **registry;

  if (auto started = start_audio_capture(services)) {
    log::debug(kTarget, "AudioService started successfully");
  } else if (auto* error = std::get_if<ServiceError>(&started.error())) {
    const std::string message = error->message();
    log::error(kTarget, "Failed to start AudioService: {}", message);
    if (auto sent = event_bus_->send_event(bus::event::StateChanged{"idle"}); !sent)
      log::warn(kTarget, "Failed to emit StateChanged(idle) after audio start failure: {}", sent.error().message());
    emit_ui_state(UiState::ErrorMicrophone);
    return std::unexpected(AppError::platform(fmt::format("Failed to start recording: {}", message)));
  } else {
    log::warn(kTarget, "AudioService not found in registry");
  }

  PhaseKeeper(*state_, *event_bus_, kTarget)
      .transition(DictationPhase::Recording, {.hooks = find_dictation_hooks(services),
                                              .between = [&] { capture_recording_context(services, settings); }});
  log_start_timing("recording_ready_ms", elapsed_ms(clock, t_start));
  log::info(kTarget, "Recording workflow started successfully");
  return {};
}

void ApplicationCoordinator::capture_recording_context(bus::ServiceRegistry& services,
                                                       const settings::AppSettings& settings) {
  recording_context_.reset();
  if (!settings.context_awareness_enabled) return;
  auto* context = services.get<services::ContextAwarenessService>();
  if (!context) {
    log::warn(kTarget, "ContextAwarenessService not found in registry");
    return;
  }
  if (auto captured = context->capture_context()) {
    recording_context_ = *captured;
    log::debug(kTarget, "Context captured: window='{}', process='{}'", support::log_value(captured->window_title),
               support::log_value(captured->process_name));
  } else {
    log::warn(kTarget, "Failed to capture context: {}", captured.error().message());
  }
}

}  // namespace velloran::core::coordinator
