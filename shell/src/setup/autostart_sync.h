#pragma once
// At start the start-at-sign-in entry is repaired when the setting wants it and the entry is
// missing, names another program or uses the older name. With the setting off nothing is touched.

#include "os/facilities.h"

namespace velloran::shell::setup {

// Failures are logged as warnings.
void sync_autostart(bool autostart_setting, const os::Facilities& facilities);

}  // namespace velloran::shell::setup
