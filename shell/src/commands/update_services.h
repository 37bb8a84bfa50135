#pragma once
// What the update check reaches besides the application. Apart from the update commands so that
// the command services hold it without the updater's headers.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app_handle.h"
#include "support/expected.h"

namespace velloran::support {
class Clock;
}
namespace velloran::framework::updater {
struct Update;
}

namespace velloran::commands {

// One check of the framework's updater, and how one is built from the application.
using UpdateCheck = std::function<Expected<std::optional<framework::updater::Update>, std::string>()>;
using UpdaterFactory = std::function<Expected<UpdateCheck, std::string>(const framework::AppHandle& app)>;

// Filled at the composition root.
struct UpdateServices {
  // Unset: every check fails as a configuration without an updater.
  UpdaterFactory make_updater;
  // Unset: not portable.
  std::function<bool()> is_portable_mode;
  // The tray's icon and tooltip follow the stored update; unset: no tray to refresh.
  std::function<void(const framework::AppHandle& app)> refresh_tray_state;
  // Unset: the program's toast (show_notification_forward).
  std::function<Expected<void, std::string>(std::string_view title, std::string_view message)> show_toast;
  // The schedule waits on it; required by start_auto_update_checker.
  support::Clock* clock = nullptr;
};

}  // namespace velloran::commands
