#pragma once
// The messages of the event bus: the fields of the alternatives of AppEvent (bus/app_event.h).

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "bus/app_event.h"

namespace velloran::bus {

enum class HotkeyAction : std::uint8_t { Start = 0, Stop = 1 };

namespace event {
struct HotkeyPressed {
  HotkeyAction action;
};
struct RecordingStarted {};
struct HistoryUpdated {};
struct TranscriptionComplete {
  std::string text;
};
struct TranscriptionCompleted {
  std::string text;
  std::vector<float> values;  // carried along, never read
};
struct Error {
  std::string message;
};
// "recording", "transcribing" or "idle"; not the UI-state names.
struct StateChanged {
  std::string state;
};
// The consumer reads the current settings itself.
struct SettingsChanged {};
struct NonCriticalError {
  std::string title;
  std::string message;
};
struct CriticalError {
  std::string title;
  std::string message;
};
struct RecordingCancelled {};
// Screen coordinates; negative on monitors left of or above the primary one.
struct CursorPositionCached {
  std::int32_t x;
  std::int32_t y;
};
}  // namespace event

static_assert(std::variant_size_v<AppEvent> == 12);

}  // namespace velloran::bus
