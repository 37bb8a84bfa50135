#include "setup/settings_reset.h"

#include <fmt/format.h>

#include "notifications.h"
#include "platform/windows/autostart.h"
#include "root/root_log_target.h"
#include "settings/paths.h"
#include "support/log.h"

namespace velloran::shell::setup {

namespace {

// The file holds the plain defaults; the overrides in the loaded record stay out of it.
void store_entry_state(bool entry_on, const os::Facilities& facilities) {
  auto stored = settings::AppSettings::default_settings(settings::is_portable_mode(*facilities.process));
  if (stored.autostart == entry_on) return;
  stored.autostart = entry_on;
  auto saved = settings::AppSettings::save(stored, *facilities.environment, *facilities.process, *facilities.file_trust);
  if (!saved)
    log::warn(kRootLogTarget, "Failed to store the start-up entry's state after a settings reset: {}",
              saved.error().message());
}

std::string reset_message(const settings::UnusableSettingsFile& file) {
  if (file.unreadable)
    return fmt::format(
        "Settings could not be read and the defaults are in use. The file {} cannot be read ({}); it stays as it is.",
        file.path.string(), *file.unreadable);
  if (file.kept_aside)
    return fmt::format("Settings could not be read and were reset to the defaults. The old file was kept as {}.",
                       file.kept_aside->string());
  return fmt::format(
      "Settings could not be read and the defaults are in use. The file {} could not be moved aside; it stays as it is "
      "until a setting is changed.",
      file.path.string());
}

}  // namespace

void follow_settings_reset(settings::SettingsLoad& loaded, const os::Facilities& facilities) {
  if (!loaded.unusable) return;
  auto enabled = platform::windows::is_autostart_enabled(facilities);
  if (!enabled) log::warn(kRootLogTarget, "Failed to read the start-up entry after a settings reset: {}", enabled.error().message());
  // Unknown counts as off: the entry is then left alone rather than switched on.
  const bool entry_on = enabled && *enabled;
  // A file that could not be moved aside is not written over either.
  if (loaded.unusable->kept_aside) store_entry_state(entry_on, facilities);
  loaded.settings.autostart = entry_on;
  velloran::notifications::show_notification_or_log("Error", reset_message(*loaded.unusable));
}

}  // namespace velloran::shell::setup
