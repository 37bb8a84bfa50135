#pragma once
// A lost X connection ends the program as SIGTERM does (the exit handler runs: coordinator shut
// down, system volume restored, persistence flushed) with status 0, not inside Xlib with 1.

#include <functional>

namespace velloran::framework::gtk {

// Replaces Xlib's handler of a lost connection, for every display of the process; the last
// call's shutdown is the one run. Call after GTK has opened its display (it sets its own).
void end_on_lost_display(std::function<void()> shutdown);

}  // namespace velloran::framework::gtk
