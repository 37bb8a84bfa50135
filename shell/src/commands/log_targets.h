#pragma once
// A log target that more than one file here writes under, defined once.
// A module written by one file keeps its target in that file.

#include <string_view>

namespace velloran::commands {

inline constexpr std::string_view kContentCommandsLogTarget = "commands::content_commands";

}  // namespace velloran::commands
