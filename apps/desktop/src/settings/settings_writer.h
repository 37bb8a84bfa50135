#pragma once
// One writer for both forms of the record: compact for the pages, indented by two spaces for
// settings.json. The two agree member for member and differ only in layout.

#include <string>

#include "settings/app_settings.h"

namespace velloran::settings {

enum class JsonLayout { Compact, Indented };

std::string write_settings_json(const AppSettings& settings, JsonLayout layout);

}  // namespace velloran::settings
