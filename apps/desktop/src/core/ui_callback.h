#pragma once
// How the core reports to the user interface without depending on it. The shell installs each
// callback once, before it builds the coordinator; the first one given stays for the life of
// the process. The core calls them on whatever thread it is on, so they must be thread-safe
// and return promptly.

#include <functional>

#include "core/ui_state.h"
#include "support/set_once.h"

namespace velloran::core {

// Gets each UI state the core reports.
using UiStateCallback = std::function<void(UiState state)>;
// Gets the microphone level, 0.0 to 1.0.
using AudioLevelCallback = std::function<void(float level)>;

// A later callback, or an empty one, is dropped without effect.
void set_ui_state_callback(UiStateCallback callback);
void set_audio_level_callback(AudioLevelCallback callback);

// Calls the UI-state callback on this thread; without one it only logs at debug level.
void emit_ui_state(UiState state);
// Calls the level callback on this thread; without one nothing happens.
void report_audio_level(float level);

// The two process-wide slots behind the functions above.
support::SetOnce<UiStateCallback>& ui_state_callback_slot();
support::SetOnce<AudioLevelCallback>& audio_level_callback_slot();

}  // namespace velloran::core
