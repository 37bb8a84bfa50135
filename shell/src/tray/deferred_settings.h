#pragma once
// Opening the settings window from the tray waits until the hotkey runtime is ready, so the
// window does not take the focus from a hook that is still starting: at most 50 checks 120 ms
// apart, then it opens anyway.

#include <optional>
#include <string>

#include "framework/app.h"
#include "support/clock.h"
#include "support/expected.h"

namespace velloran::shell::tray {

inline constexpr int kHotkeyReadyChecks = 50;

// Opens at once when ready; otherwise starts the waiting task and succeeds at once.
Expected<void, std::string> open_settings_when_hotkeys_ready(const framework::AppHandle& app,
                                                                  std::optional<std::string> tab);
// The waiting task; it gives up at the app's task_stop().
void open_settings_after_hotkey_ready(const framework::AppHandle& app, std::optional<std::string> tab,
                                      support::Clock& clock);

}  // namespace velloran::shell::tray
