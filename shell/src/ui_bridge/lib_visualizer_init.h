#pragma once

#include <string>

#include "support/expected.h"

namespace velloran::shell::ui_bridge {

// Starts the visualizer's window thread once, at setup. Always succeeds: a visualizer that
// cannot start only leaves the dictation without it.
Expected<void, std::string> init_native_visualizer();

}  // namespace velloran::shell::ui_bridge
