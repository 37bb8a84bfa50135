#pragma once
// A start whose settings load could not use settings.json (unparsable, too large, or not to be
// read at all): the defaults take the start-at-sign-in entry as the system has it, so no start
// switches it on for a user who had it off, and the user hears once what became of the old file.

#include "os/facilities.h"
#include "settings/settings_file.h"

namespace velloran::shell::setup {

// Does nothing unless this load found the file unusable.
void follow_settings_reset(settings::SettingsLoad& loaded, const os::Facilities& facilities);

}  // namespace velloran::shell::setup
