#pragma once
// A log target that more than one file here writes under, defined once.
// A module written by one file keeps its target in that file.

#include <string_view>

namespace velloran::settings {

inline constexpr std::string_view kSettingsLogTarget = "marvolen::settings";

}  // namespace velloran::settings
