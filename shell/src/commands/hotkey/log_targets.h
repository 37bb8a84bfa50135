#pragma once
// The target every hotkey command writes under, defined once.

#include <string_view>

namespace velloran::commands::hotkey {

inline constexpr std::string_view kLogTarget = "hotkey";

}  // namespace velloran::commands::hotkey
