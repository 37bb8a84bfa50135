#pragma once
// One setting changed by its key, as the pages' update_setting asks: per key the JSON kinds it
// takes, its check and what it changes in the record, all from the settings table.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "settings/app_settings.h"
#include "support/expected.h"

namespace velloran::settings {

// Whether the keyboard hook can read a hotkey text: the hook is a layer above settings.
using HotkeyCheck = Expected<void, std::string> (*)(std::string_view text);

// Whether update_setting takes the key at all.
bool is_page_setting_key(std::string_view key);

// Applies the value for the key to the record; on failure the record is as it was and the
// text is the one the page sees ("Unknown setting key: {}", "Invalid value type for {}", ...).
Expected<void, std::string> apply_setting(std::string_view key, const nlohmann::ordered_json& value,
                                          AppSettings& record, HotkeyCheck check_hotkey);

}  // namespace velloran::settings
