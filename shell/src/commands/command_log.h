#pragma once

#include <string_view>

namespace velloran::commands {

// Every log line of the command layer starts with this tag.
inline constexpr std::string_view kCommandTag = "[COMMANDS] ";

}  // namespace velloran::commands
