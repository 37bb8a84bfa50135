#pragma once
// A log target that more than one file here writes under, defined once.
// A module written by one file keeps its target in that file.

#include <string_view>

namespace velloran::os::linux_os {

inline constexpr std::string_view kX11LogTarget = "os::linux::x11";

}  // namespace velloran::os::linux_os
