#include "os/linux/x11/x11_window_property.h"

#include <X11/Xlib.h>

#include <cstring>

namespace velloran::os::linux_os {

std::optional<WindowProperty> read_property(Display* display, unsigned long window, const char* name) {
  Atom atom = XInternAtom(display, name, True);
  if (atom == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, atom, 0, 1 << 20, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) != Success ||
      type == None) {
    if (data) XFree(data);
    return std::nullopt;
  }
  WindowProperty property{type, format, {}};
  std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
  if (data) property.bytes.assign(data, data + count * unit);
  XFree(data);
  return property;
}

std::vector<long> cardinals(const std::optional<WindowProperty>& property) {
  if (!property || property->format != 32) return {};
  std::vector<long> values(property->bytes.size() / sizeof(long));
  std::memcpy(values.data(), property->bytes.data(), values.size() * sizeof(long));
  return values;
}

}  // namespace velloran::os::linux_os
