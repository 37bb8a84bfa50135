#pragma once
// The work area a desktop's docks leave where the window manager publishes none (i3, awesome):
// each dock says by its strut which band along an edge of the screen it keeps.

#include "os/linux/x11/pixel_rect.h"

struct _XDisplay;

namespace velloran::os::linux_os {

// The part of the monitor (root coordinates, device pixels) outside every dock's band. The docks
// are sought among the client list and the mapped top-level windows and their mapped children:
// a manager may leave docks out of its list (i3 does, and keeps them inside its frames).
// The caller traps protocol errors: a window may go while it is read.
PixelRect strut_work_area(_XDisplay* display, PixelRect monitor);

}  // namespace velloran::os::linux_os
