#pragma once
// The one capability of the pages, resolved: which plug-in commands run, and for which windows.
// Fixed when the program is built; nothing grants or revokes anything at run time.

#include <array>
#include <string_view>

#include "framework/permission_grants.h"

namespace velloran::app_context {

// The calling window's label must be one of these exactly.
inline constexpr std::array<std::string_view, 4> kGrantedWindows = {"onboarding", "overlay", "settings", "tooltip"};

// The resolved list as the router checks it: every command for every window above.
framework::PermissionGrants permission_grants();

}  // namespace velloran::app_context
