#pragma once
// The part of a frame a window without compositing shows: there the server draws no alpha,
// so the window's shape takes the pixels that are at least half opaque.

#include <vector>

#include "os/layered_window.h"

namespace velloran::os::linux_os {

struct PixelRect {
  int x, y, width, height;
  bool operator==(const PixelRect&) const = default;
};

// Banded from top to bottom, left to right in each band; rows with the same runs share a band.
std::vector<PixelRect> opaque_region(const LayeredFrame& frame);

}  // namespace velloran::os::linux_os
