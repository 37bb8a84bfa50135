#pragma once
// The part of a frame a window without compositing shows: there the server draws no alpha,
// so the window's shape takes the pixels that are at least half opaque.

#include <chrono>
#include <vector>

#include "os/layered_window.h"
#include "os/linux/x11/pixel_rect.h"

namespace velloran::os::linux_os {

// A compositing manager owns its selection a moment before it takes the screen (a second or more
// on a busy machine); until then the server draws the windows itself, clear parts black. For
// that long a see-through window stays cut, as on a screen without one.
inline constexpr std::chrono::milliseconds kCompositorSettle{3000};

// Banded from top to bottom, left to right in each band; rows with the same runs share a band.
std::vector<PixelRect> opaque_region(const LayeredFrame& frame);

}  // namespace velloran::os::linux_os
