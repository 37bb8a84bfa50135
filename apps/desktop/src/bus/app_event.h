#pragma once
// The event type of the bus with its alternatives only declared, for those that pass events on
// without reading them; the fields are in bus/events.h. The order of the alternatives is the
// events' tags.

#include <variant>

namespace velloran::bus {

namespace event {
struct HotkeyPressed;
struct RecordingStarted;
struct HistoryUpdated;
struct TranscriptionComplete;
struct TranscriptionCompleted;
struct Error;
struct StateChanged;
struct SettingsChanged;
struct NonCriticalError;
struct CriticalError;
struct RecordingCancelled;
struct CursorPositionCached;
}  // namespace event

using AppEvent = std::variant<event::HotkeyPressed, event::RecordingStarted, event::HistoryUpdated,
                              event::TranscriptionComplete, event::TranscriptionCompleted, event::Error,
                              event::StateChanged, event::SettingsChanged, event::NonCriticalError,
                              event::CriticalError, event::RecordingCancelled, event::CursorPositionCached>;

}  // namespace velloran::bus
