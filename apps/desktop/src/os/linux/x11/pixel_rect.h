#pragma once
// A rectangle in device pixels.

namespace velloran::os::linux_os {

struct PixelRect {
  int x, y, width, height;
  bool operator==(const PixelRect&) const = default;
};

}  // namespace velloran::os::linux_os
