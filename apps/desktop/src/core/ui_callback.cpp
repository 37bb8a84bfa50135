#include "core/ui_callback.h"

#include <utility>

#include "support/log.h"

namespace velloran::core {

namespace {

constexpr std::string_view kTarget = "core::ui_callback";

}  // namespace

support::SetOnce<UiStateCallback>& ui_state_callback_slot() {
  static support::SetOnce<UiStateCallback> slot;
  return slot;
}

support::SetOnce<AudioLevelCallback>& audio_level_callback_slot() {
  static support::SetOnce<AudioLevelCallback> slot;
  return slot;
}

void set_ui_state_callback(UiStateCallback callback) { ui_state_callback_slot().set(std::move(callback)); }

void set_audio_level_callback(AudioLevelCallback callback) { audio_level_callback_slot().set(std::move(callback)); }

void emit_ui_state(UiState state) {
  if (const auto* callback = ui_state_callback_slot().get()) {
    (*callback)(state);
    return;
  }
  log::debug(kTarget, "UI state callback not set, ignoring state change: {}", ui_state_name(state));
}

void report_audio_level(float level) {
  if (const auto* callback = audio_level_callback_slot().get()) (*callback)(level);
}

}  // namespace velloran::core
