#pragma once
// Opening the settings window from the tray waits until the hotkey runtime is ready, so the
// window does not take the focus from a hook that is still starting: at most 50 checks 120 ms
// apart, then it opens anyway.

#include <optional>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "support/clock.h"

namespace velloran::shell::tray {

inline constexpr int kHotkeyReadyChecks = 50;

// Starts the task that waits for readiness (the check takes the coordinator lock, which the main
// thread never waits for) and returns at once; the window opens on the main thread. `failure`
// begins the error line of an opening that found the hotkey ready at once; it is a literal.
void open_settings_when_hotkeys_ready(const framework::AppHandle& app, std::optional<std::string> tab,
                                      std::string_view failure = "Failed to open settings window: ");
// The waiting task; it gives up at the app's task_stop().
void open_settings_after_hotkey_ready(const framework::AppHandle& app, std::optional<std::string> tab,
                                      support::Clock& clock,
                                      std::string_view failure = "Failed to open settings window: ");

}  // namespace velloran::shell::tray
