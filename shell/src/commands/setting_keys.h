#pragma once
// The settings one update_setting call may change: per key the JSON kinds it takes, its check
// and what it changes in the record.

#include <string>
#include <string_view>

#include "framework/json.h"
#include "settings/app_settings.h"
#include "support/expected.h"

namespace velloran::commands {

// Applies the value for the key to the record; on failure the record is as it was and the
// text is the one the page sees ("Unknown setting key: {}", "Invalid value type for {}", ...).
Expected<void, std::string> apply_setting(std::string_view key, const framework::Json& value,
                                               settings::AppSettings& record);

}  // namespace velloran::commands
