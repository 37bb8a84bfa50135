#pragma once
// The settings file beside AppSettings::load and AppSettings::save: opening it for the user.

#include "errors.h"
#include "os/environment.h"
#include "os/launcher.h"
#include "os/process_info.h"

namespace velloran::settings {

// Writes the defaults when the file is missing, then opens it in the desktop's text editor
// without waiting for it.
AppResult<void> open_settings_file();
AppResult<void> open_settings_file(const os::Environment& environment, const os::ProcessInfo& process,
                                   os::Launcher& launcher);

}  // namespace velloran::settings
