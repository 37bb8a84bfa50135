#pragma once
// The validation rules, shared by validate and the repair of a loaded record.

#include "settings/app_settings.h"

namespace velloran::settings {

// Every field that breaks its rule takes its value from defaults; the others stay.
void repair_invalid_fields(AppSettings& settings, const AppSettings& defaults);

}  // namespace velloran::settings
