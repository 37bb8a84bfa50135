#include "managed_desktop_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include "eventually.h"
#include "os/linux/x11/x11_display.h"
#include "x11_window_facts.h"

namespace velloran::fixtures {
namespace {

std::vector<::Window> children_of(Display* display, ::Window window) {
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  std::vector<::Window> found;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) found.assign(children, children + count);
  if (children) XFree(children);
  return found;
}

std::optional<std::string> text_property(Display* display, ::Window window, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<std::string> text;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, AnyPropertyType, &type,
                         &format, &items, &after, &data) == Success &&
      data && format == 8)
    text = std::string(reinterpret_cast<char*>(data), items);
  if (data) XFree(data);
  return text;
}

std::optional<long> cardinal_property(Display* display, ::Window window, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<long> value;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, XA_CARDINAL, &type, &format,
                         &items, &after, &data) == Success &&
      data && items == 1)
    value = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return value;
}

bool is_program_window(Display* display, ::Window window, std::uint32_t pid, const std::string& name_part) {
  if (cardinal_property(display, window, "_NET_WM_PID") != static_cast<long>(pid)) return false;
  auto name = text_property(display, window, "_NET_WM_NAME");
  return name && name->find(name_part) != std::string::npos;
}

void send_to_root(Display* display, ::Window window, const char* message, std::initializer_list<long> data) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, message, False);
  event.xclient.format = 32;
  int i = 0;
  for (long value : data) event.xclient.data.l[i++] = value;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

}  // namespace

std::optional<unsigned long> find_program_window(Display* display, std::uint32_t pid, const std::string& name_part) {
  // The program's windows may go between the query and the reads: that is no failure.
  os::linux_os::ProtocolErrorTrap trap(display);
  for (::Window top : children_of(display, DefaultRootWindow(display))) {
    if (is_program_window(display, top, pid, name_part)) return top;
    for (::Window inner : children_of(display, top))
      if (is_program_window(display, inner, pid, name_part)) return inner;
  }
  return std::nullopt;
}

RootPosition root_position(Display* display, unsigned long window) {
  int x = 0, y = 0;
  ::Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return {x, y};
}

std::optional<RootPosition> work_area_origin(Display* display) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<RootPosition> origin;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_WORKAREA", False), 0, 4, False,
                         XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
      data && items == 4) {
    const auto* area = reinterpret_cast<long*>(data);
    origin = RootPosition{static_cast<int>(area[0]), static_cast<int>(area[1])};
  }
  if (data) XFree(data);
  return origin;
}

bool child_of_root(Display* display, unsigned long window) {
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
  if (children) XFree(children);
  return parent == root;
}

bool override_redirect(Display* display, unsigned long window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.override_redirect;
}

bool activate(Display* display, unsigned long window) {
  // Source 2: a pager speaks for the user, so the manager does not refuse the focus change.
  send_to_root(display, window, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
  return eventually([&] { return x11_input_focus(display) == window; }, slow::kDesktop);
}

bool listed_by_manager(Display* display, unsigned long window) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  bool listed = false;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False), 0, 1024,
                         False, XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
      data) {
    const auto* clients = reinterpret_cast<::Window*>(data);
    for (unsigned long i = 0; i < items; ++i) listed |= clients[i] == window;
  }
  if (data) XFree(data);
  return listed;
}

std::vector<ShapeRectangle> bounding_shape(Display* display, unsigned long window) {
  int count = 0, ordering = 0;
  XRectangle* rectangles = XShapeGetRectangles(display, window, ShapeBounding, &count, &ordering);
  std::vector<ShapeRectangle> shape;
  for (int i = 0; i < count; ++i)
    shape.push_back({rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height});
  if (rectangles) XFree(rectangles);
  return shape;
}

}  // namespace velloran::fixtures
