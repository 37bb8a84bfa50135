#pragma once
// A window's page learns each change of its focus; no other page hears of it.

#include <string_view>

#include "framework/app.h"

namespace velloran::framework {

inline constexpr std::string_view kWindowFocusChanged = "window-focus-changed";

void tell_focus_changed(App& app, std::string_view window_label, bool focused);

}  // namespace velloran::framework
