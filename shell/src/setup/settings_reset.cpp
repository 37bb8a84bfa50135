#include "setup/settings_reset.h"

#include <fmt/format.h>

#include "notifications.h"
#include "platform/windows/autostart.h"
#include "entry/root_log_target.h"
#include "settings/paths.h"
#include "support/log.h"

namespace velloran::shell::setup {

void follow_settings_reset(settings::SettingsLoad& loaded, const os::Facilities& facilities) {
  if (!loaded.kept_unparsable) return;
  auto enabled = platform::windows::is_autostart_enabled(facilities);
  if (!enabled) log::warn(kRootLogTarget, "Failed to read the start-up entry after a settings reset: {}", enabled.error().message());
  // Unknown counts as off: the entry is then left alone rather than switched on.
  const bool entry_on = enabled && *enabled;
  // The file holds the plain defaults; the overrides in the loaded record stay out of it.
  auto stored = settings::AppSettings::default_settings(settings::is_portable_mode(*facilities.process));
  if (stored.autostart != entry_on) {
    stored.autostart = entry_on;
    auto saved =
        settings::AppSettings::save(stored, *facilities.environment, *facilities.process, *facilities.file_trust);
    if (!saved)
      log::warn(kRootLogTarget, "Failed to store the start-up entry's state after a settings reset: {}",
                saved.error().message());
  }
  loaded.settings.autostart = entry_on;
  (void)velloran::notifications::show_notification(
      "Error", fmt::format("Settings could not be read and were reset to the defaults. The old file was kept as {}.",
                           loaded.kept_unparsable->string()));
}

}  // namespace velloran::shell::setup
