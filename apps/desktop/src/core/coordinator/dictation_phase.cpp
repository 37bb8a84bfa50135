#include "core/coordinator/dictation_phase.h"

#include "core/ui_callback.h"
#include "platform/windows/input_hooks_service.h"
#include "support/log.h"

namespace velloran::core::coordinator {

std::string_view state_changed_name(DictationPhase phase) {
  switch (phase) {
    case DictationPhase::Recording: return "recording";
    case DictationPhase::Processing: return "transcribing";
    case DictationPhase::Idle: break;
  }
  return "idle";
}

UiState ui_state_of(DictationPhase phase) {
  switch (phase) {
    case DictationPhase::Recording: return UiState::Recording;
    case DictationPhase::Processing: return UiState::Processing;
    case DictationPhase::Idle: break;
  }
  return UiState::Idle;
}

std::optional<platform::windows::DictationHooks> find_dictation_hooks(bus::ServiceRegistry& registry) {
  auto* service = registry.get<platform::windows::InputHookServiceWindows>();
  if (!service) return std::nullopt;
  return service->manager().dictation_hooks();
}

std::optional<platform::windows::DictationHooks> find_dictation_hooks_ignoring_poison(bus::GuardedRegistry& registry) {
  auto guard = registry.lock_ignoring_poison();
  return find_dictation_hooks(*guard);
}

void PhaseKeeper::send_state_changed(DictationPhase phase) const {
  if (auto sent = bus_.send_event(bus::event::StateChanged{std::string(state_changed_name(phase))}); !sent)
    log::warn(target_, "Failed to emit StateChanged event: {}", sent.error().message());
}

std::optional<StateGuard> PhaseKeeper::transition(DictationPhase to, PhaseSteps steps) {
  const PhaseWriting writing;
  auto& hooks = steps.hooks;
  auto warn_missing_hooks = [&] {
    if (steps.warn_without_hooks) log::warn(target_, "InputHookServiceWindows not found in registry");
  };
  switch (to) {
    case DictationPhase::Recording:
      state_.set_recording(true);
      log::debug(target_, "Set is_recording flag to true");
      if (hooks) {
        hooks->take_cancel_request();
        hooks->set_recording_active(true);
        log::debug(target_, "InputHookManager recording state set to true");
      } else {
        warn_missing_hooks();
      }
      if (steps.between) steps.between();
      send_state_changed(to);
      return std::nullopt;

    case DictationPhase::Processing: {
      std::optional<StateGuard> guard;
      if (hooks) {
        hooks->set_phase(false, true);
        log::debug(target_, "InputHookManager: recording=false, processing=true");
        guard.emplace(*hooks, false, true);
      } else {
        warn_missing_hooks();
      }
      state_.set_recording(false);
      state_.set_processing(true);
      log::debug(target_, "Cleared is_recording flag, set is_processing to true");
      send_state_changed(to);
      emit_ui_state(ui_state_of(to));
      return guard;
    }

    case DictationPhase::Idle:
      state_.set_recording(false);
      state_.set_processing(false);
      if (steps.between) steps.between();
      if (hooks) {
        hooks->set_phase(false, false);
        log::debug(target_, "InputHookManager recording/processing state set to false");
        hooks->take_cancel_request();
      }
      send_state_changed(to);
      if (steps.announce_copied) {
        log::debug(target_, "[tooltip-flow] {} completion feedback pipeline: emitting copied before idle", "Windows");
        emit_ui_state(UiState::Copied);
      }
      if (steps.restore_audio && steps.restore_audio_before_ui) steps.restore_audio();
      emit_ui_state(steps.ui_state);
      if (steps.restore_audio && !steps.restore_audio_before_ui) steps.restore_audio();
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace velloran::core::coordinator
