#pragma once
// A start whose settings load found settings.json unparsable and replaced it with the defaults:
// the defaults take the start-at-sign-in entry as the system has it, so no start switches it on
// for a user who had it off, and the user hears once where the old file went.

#include "os/facilities.h"
#include "settings/settings_file.h"

namespace velloran::shell::setup {

// Does nothing unless this load kept an unparsable file aside.
void follow_settings_reset(settings::SettingsLoad& loaded, const os::Facilities& facilities);

}  // namespace velloran::shell::setup
