#pragma once

#include <string>

#include "framework/app.h"
#include "support/expected.h"

namespace velloran::shell::ui_bridge {

// The visualizer takes the desktop's scale from the overlay beside it, before it starts: both
// are sized in logical pixels. Without the overlay it stays at one device pixel per pixel.
void scale_visualizer_like_overlay(const framework::App& app);

// Starts the visualizer's window thread once, at setup. Always succeeds: a visualizer that
// cannot start only leaves the dictation without it.
Expected<void, std::string> init_native_visualizer();

}  // namespace velloran::shell::ui_bridge
