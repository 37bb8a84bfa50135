#pragma once
// A window's property read whole, as the server holds it.

#include <optional>
#include <vector>

struct _XDisplay;

namespace velloran::os::linux_os {

struct WindowProperty {
  unsigned long type = 0;
  int format = 0;
  // 32-bit values come as longs, as Xlib hands them out.
  std::vector<unsigned char> bytes;
};

// None when the window has no such property, the atom was never made, or the window is gone.
std::optional<WindowProperty> read_property(_XDisplay* display, unsigned long window, const char* name);

// The 32-bit values of the property; empty for any other format.
std::vector<long> cardinals(const std::optional<WindowProperty>& property);

}  // namespace velloran::os::linux_os
