#pragma once
// The settings file beside AppSettings::load and AppSettings::save: opening it for the user.

#include <filesystem>
#include <optional>

#include "errors.h"
#include "os/environment.h"
#include "os/file_trust.h"
#include "os/launcher.h"
#include "os/process_info.h"
#include "settings/app_settings.h"

namespace velloran::settings {

// AppSettings::load, telling also where an unparsable file was kept when this very load replaced
// it with the defaults: the user has to hear of that once.
struct SettingsLoad {
  AppSettings settings;
  std::optional<std::filesystem::path> kept_unparsable;
};
AppResult<SettingsLoad> load_settings_reporting(const os::Environment& environment, const os::ProcessInfo& process,
                                                const os::FileTrust& trust);

// Writes the defaults when the file is missing, then opens it in the desktop's text editor
// without waiting for it.
AppResult<void> open_settings_file(const os::Environment& environment, const os::ProcessInfo& process,
                                   const os::FileTrust& trust, os::Launcher& launcher);

}  // namespace velloran::settings
