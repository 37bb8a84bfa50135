#include "x11_window_facts.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <string>
#include <string_view>

namespace velloran::fixtures {
namespace {

bool has_state(Display* display, unsigned long window, std::string_view state) {
  Atom property = XInternAtom(display, "_NET_WM_STATE", False);
  Atom wanted = XInternAtom(display, std::string(state).c_str(), False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, window, property, 0, 64, False, XA_ATOM, &type, &format, &items, &after, &data) ==
          Success &&
      data) {
    const auto* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < items; ++i) found |= atoms[i] == wanted;
  }
  if (data) XFree(data);
  return found;
}

// The Motif hints say "decorations" in their first field and give none in the third.
bool undecorated(Display* display, unsigned long window) {
  Atom property = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  bool none = false;
  if (XGetWindowProperty(display, window, property, 0, 5, False, AnyPropertyType, &type, &format, &items, &after,
                         &data) == Success &&
      data && format == 32 && items >= 3) {
    const auto* hints = reinterpret_cast<long*>(data);
    none = (hints[0] & 2) != 0 && hints[2] == 0;
  }
  if (data) XFree(data);
  return none;
}

// A window without an input shape of its own reports one rectangle, its whole area.
bool input_shape_empty(Display* display, unsigned long window) {
  int count = 0, ordering = 0;
  XRectangle* rectangles = XShapeGetRectangles(display, window, ShapeInput, &count, &ordering);
  if (rectangles) XFree(rectangles);
  return count == 0;
}

}  // namespace

std::optional<X11WindowFacts> x11_window_facts(Display* display, unsigned long window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
  return X11WindowFacts{
      .viewable = attributes.map_state == IsViewable,
      .width = attributes.width,
      .height = attributes.height,
      .depth = attributes.depth,
      .above = has_state(display, window, "_NET_WM_STATE_ABOVE"),
      .skip_taskbar = has_state(display, window, "_NET_WM_STATE_SKIP_TASKBAR"),
      .skip_pager = has_state(display, window, "_NET_WM_STATE_SKIP_PAGER"),
      .undecorated = undecorated(display, window),
      .takes_no_input = input_shape_empty(display, window),
  };
}

unsigned long x11_input_focus(Display* display) {
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return focus;
}

}  // namespace velloran::fixtures
