#pragma once
// What the tray reads and waits through besides the application: the clock of its waits, the
// system theme, the clipboard, the history and the stored update. Kept in managed state by
// setup_tray; a tray set up without one uses this machine's theme and reads no history.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/app.h"
#include "os/clipboard.h"
#include "window_policy/window_policy.h"
#include "support/clock.h"
#include "support/expected.h"
#include "tray/recent_history.h"

namespace velloran::shell::tray {

// The version of the stored update, nothing when none is stored; an error when it cannot be read.
using UpdateStateRead = Expected<std::optional<std::string>, std::string>;

// The version of the update the update check stored.
UpdateStateRead stored_update_version();

struct TrayEnvironment {
  support::Clock* clock = &support::SystemClock::instance();
  std::function<bool()> uses_dark_theme;
  // The toolkit settings file uses_dark_theme reads: a write to it is a theme change.
  std::filesystem::path theme_settings_file;
  // Null: the clipboard cannot be written.
  std::shared_ptr<os::Clipboard> clipboard;
  // Empty: no history to read, as if it held no entry.
  HistoryReader read_history;
  std::function<UpdateStateRead()> read_update_state = stored_update_version;
  // The window policy's: the settings window opened on a tab, the themed icons on the windows.
  std::function<Expected<void, std::string>(const framework::AppHandle&, const std::optional<std::string>& tab)>
      open_settings_window_with_tab = window_policy::open_settings_window_with_tab;
  std::function<void(const framework::AppHandle&, bool dark)> apply_themed_window_icons =
      window_policy::apply_themed_window_icons;
};

// This machine's theme, read from `theme_settings_file`; no clipboard, no history.
TrayEnvironment system_tray_environment(std::filesystem::path theme_settings_file = {});

}  // namespace velloran::shell::tray
