// What the coordinator does with each event of the bus.

#include <type_traits>

#include "bus/events.h"
#include "core/coordinator/app_state.h"
#include "core/coordinator/coordinator.h"
#include "core/coordinator/coordinator_event_helpers.h"
#include "core/coordinator/cursor_cache.h"
#include "core/log_targets.h"
#include "core/ui_callback.h"
#include "support/log.h"
#include "toast_queue.h"

namespace velloran::core::coordinator {

namespace {

constexpr std::string_view kTarget = kCoordinatorLogTarget;

// False for every event: a new one without a branch below fails to compile instead of being dropped.
template <typename>
inline constexpr bool kNoHandler = false;

void handle_error_event(const std::string& message, notifications::ToastQueue& toasts) {
  log::error(kTarget, "Error event received: {}", message);
  if (is_missing_model_error(message)) emit_ui_state(UiState::ErrorMissingModel);
  toasts.post("Error", error_notification_text(message));
}

}  // namespace

AppResult<void> ApplicationCoordinator::handle_event(bus::AppEvent event) {
  return std::visit(
      [this](auto&& e) -> AppResult<void> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, bus::event::HotkeyPressed>) {
          if (e.action == bus::HotkeyAction::Start) {
            if (state_->is_processing()) {
              log::info(kTarget, "Hotkey Start ignored reason=processing");
              return {};
            }
            if (state_->is_recording()) {
              log::debug(kTarget, "Hotkey Start ignored reason=already_recording");
              return {};
            }
            log::info(kTarget, "Hotkey Start pressed, starting recording");
            return start_recording();
          }
          if (!state_->is_recording()) {
            log::debug(kTarget, "Hotkey Stop pressed but not recording, ignoring");
            return {};
          }
          log::info(kTarget, "Hotkey Stop pressed, stopping recording");
          return stop_recording();
        } else if constexpr (std::is_same_v<E, bus::event::RecordingStarted>) {
          log::debug(kTarget, "Recording started event received");
        } else if constexpr (std::is_same_v<E, bus::event::HistoryUpdated>) {
          log::debug(kTarget, "Recording ended event received");
        } else if constexpr (std::is_same_v<E, bus::event::TranscriptionComplete>) {
          log::debug(kTarget, "Transcription complete (legacy): {}", support::log_value(e.text));
        } else if constexpr (std::is_same_v<E, bus::event::TranscriptionCompleted>) {
          log::info(kTarget, "Transcription completed: {} chars", e.text.size());
          log::debug(kTarget, "Transcription text: {}", support::log_value(e.text));
        } else if constexpr (std::is_same_v<E, bus::event::Error>) {
          handle_error_event(e.message, *toasts_);
        } else if constexpr (std::is_same_v<E, bus::event::StateChanged>) {
          log::debug(kTarget, "State changed to: {}", e.state);
        } else if constexpr (std::is_same_v<E, bus::event::SettingsChanged>) {
          return handle_settings_changed(state_->get_settings(), *registry_);
        } else if constexpr (std::is_same_v<E, bus::event::NonCriticalError>) {
          log::warn(kTarget, "Non-critical error: {} - {}", e.title, e.message);
        } else if constexpr (std::is_same_v<E, bus::event::CriticalError>) {
          log::error(kTarget, "Critical error: {} - {}", e.title, e.message);
        } else if constexpr (std::is_same_v<E, bus::event::RecordingCancelled>) {
          return handle_recording_cancelled(*state_, *registry_, *event_bus_);
        } else if constexpr (std::is_same_v<E, bus::event::CursorPositionCached>) {
          log::debug(kTarget, "Caching cursor position: ({}, {})", e.x, e.y);
          cache_cursor_position(e.x, e.y);
          log::debug(kTarget, "Cached cursor position: ({}, {})", e.x, e.y);
        } else {
          static_assert(kNoHandler<E>, "an event of the bus has no branch here");
        }
        return {};
      },
      std::move(event));
}

}  // namespace velloran::core::coordinator
