#pragma once
// Bus events as short texts, so a test can compare a whole sequence at once.

#include <fmt/format.h>

#include <string>
#include <variant>

#include "bus/events.h"

namespace velloran::testing {

inline std::string describe(const bus::AppEvent& event) {
  using namespace bus::event;
  if (auto* cursor = std::get_if<CursorPositionCached>(&event)) return fmt::format("Cursor({}, {})", cursor->x, cursor->y);
  if (auto* pressed = std::get_if<HotkeyPressed>(&event))
    return pressed->action == bus::HotkeyAction::Start ? "Start" : "Stop";
  if (std::holds_alternative<RecordingCancelled>(event)) return "Cancelled";
  return fmt::format("Other({})", event.index());
}

}  // namespace velloran::testing
