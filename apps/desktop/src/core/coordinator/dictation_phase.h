#pragma once
// Where a dictation stands, and the one function that moves it: every copy of the phase (the
// application-state flags, the hook's flags, the StateChanged event and the UI state) is written
// by transition(), in the order each move fixes.

#include <functional>
#include <optional>
#include <string_view>

#include "core/coordinator/app_state.h"
#include "bus/event_bus.h"
#include "bus/registry.h"
#include "core/coordinator/state_guard.h"
#include "core/ui_state.h"
#include "platform/windows/input_hooks_phase.h"

namespace velloran::core::coordinator {

enum class DictationPhase { Idle, Recording, Processing };

// The state name the StateChanged event carries: "idle", "recording", "transcribing".
std::string_view state_changed_name(DictationPhase phase);
// The UI state that shows the phase.
UiState ui_state_of(DictationPhase phase);

// The input-hook service's part of the phase, or nothing when it is not registered.
std::optional<platform::windows::DictationHooks> find_dictation_hooks(bus::ServiceRegistry& registry);
// The same through a registry that may be poisoned: the hook's flags are atomics, sound
// whatever a failed holder left half-done.
std::optional<platform::windows::DictationHooks> find_dictation_hooks_ignoring_poison(bus::GuardedRegistry& registry);

// What a move does besides writing the copies.
struct PhaseSteps {
  // The hook runtime of this dictation; none when its service is not registered.
  std::optional<platform::windows::DictationHooks> hooks = {};
  // Warn "InputHookServiceWindows not found in registry" when there are no hooks.
  bool warn_without_hooks = true;
  // Recording: runs after the flags, before StateChanged (the context capture).
  // Idle: runs after the application-state flags, before the hook's (the capture cancel).
  std::function<void()> between = {};
  // Idle only. Every hook flag goes down before the UI shows idle: a press the user makes once
  // it does is taken, never ignored as one made while processing.
  bool announce_copied = false;
  // Shown last; a stop whose capture failed shows ErrorMicrophone in place of Idle.
  UiState ui_state = UiState::Idle;
  // The audio safeguard, before the UI state or after it.
  std::function<void()> restore_audio = {};
  bool restore_audio_before_ui = false;
};

class PhaseKeeper {
 public:
  PhaseKeeper(AppState& state, const bus::EventBus& bus, std::string_view log_target)
      : state_(state), bus_(bus), target_(log_target) {}

  // The UI state "recording" goes out ahead of the move, before the capture opens, so only the
  // other copies are written here. The move into processing returns the guard whose release
  // finishes the hook's way back to idle.
  std::optional<StateGuard> transition(DictationPhase to, PhaseSteps steps = {});

 private:
  void send_state_changed(DictationPhase phase) const;

  AppState& state_;
  const bus::EventBus& bus_;
  std::string_view target_;
};

}  // namespace velloran::core::coordinator
