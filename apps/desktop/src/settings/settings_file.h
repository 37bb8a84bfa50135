#pragma once
// The settings file beside AppSettings::load and AppSettings::save: opening it for the user.

#include <filesystem>
#include <optional>
#include <string>

#include "errors.h"
#include "os/environment.h"
#include "os/file_trust.h"
#include "os/launcher.h"
#include "os/process_info.h"
#include "settings/app_settings.h"

namespace velloran::settings {

// The first load of a start. A settings.json that cannot be parsed, or is too large to read, is
// moved aside as settings.json.corrupt and the defaults are written in its place (left as it is
// when it cannot be moved); one that cannot be read at all (not the user's to read, not a
// regular file, not UTF-8) is left as it is. Either way the user has to hear of it once.
// AppSettings::load, every later load, refuses the first kinds and gives the defaults for the last,
// leaving the file alone.
struct UnusableSettingsFile {
  std::filesystem::path path;
  // Why it could not be read at all; none for one that was read but could not be used.
  std::optional<std::string> unreadable;
  // Where it went, when it was read and could be moved aside.
  std::optional<std::filesystem::path> kept_aside;
};
struct SettingsLoad {
  AppSettings settings;
  // The file, when it could not be used: the defaults stand in for it.
  std::optional<UnusableSettingsFile> unusable;
};
AppResult<SettingsLoad> load_settings_at_start(const os::Environment& environment, const os::ProcessInfo& process,
                                               const os::FileTrust& trust);

// Writes the defaults when the file is missing, then opens it in the desktop's text editor
// without waiting for it.
AppResult<void> open_settings_file(const os::Environment& environment, const os::ProcessInfo& process,
                                   const os::FileTrust& trust, os::Launcher& launcher);

}  // namespace velloran::settings
