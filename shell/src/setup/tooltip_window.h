#pragma once
// The small window near the pointer for the microphone and missing-model errors: created hidden,
// on top, outside the taskbar, and letting clicks through.

#include "framework/app.h"

namespace velloran::shell::setup {

framework::WindowOptions tooltip_window_options();

// Failures are logged; the program then runs without it.
void create_tooltip_window(framework::App& app);

}  // namespace velloran::shell::setup
