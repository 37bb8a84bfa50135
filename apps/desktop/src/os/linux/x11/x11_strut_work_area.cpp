#include "os/linux/x11/x11_strut_work_area.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

#include "os/linux/x11/x11_window_property.h"

namespace velloran::os::linux_os {
namespace {

// The bands a dock keeps along the screen's edges, in the order of _NET_WM_STRUT_PARTIAL.
struct Strut {
  long left, right, top, bottom;
  long left_start_y, left_end_y, right_start_y, right_end_y;
  long top_start_x, top_end_x, bottom_start_x, bottom_end_x;
};

struct ScreenSize {
  long width, height;
};

std::optional<Strut> strut_of(Display* display, Window window, ScreenSize screen) {
  if (auto v = cardinals(read_property(display, window, "_NET_WM_STRUT_PARTIAL")); v.size() >= 12)
    return Strut{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]};
  // The older form keeps each band along the whole edge.
  if (auto v = cardinals(read_property(display, window, "_NET_WM_STRUT")); v.size() >= 4)
    return Strut{v[0], v[1], v[2], v[3], 0, screen.height - 1, 0, screen.height - 1,
                 0, screen.width - 1, 0, screen.width - 1};
  return std::nullopt;
}

std::vector<Window> children_of(Display* display, Window window) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<Window> found;
  if (XQueryTree(display, window, &root, &parent, &children, &count) && children)
    found.assign(children, children + count);
  if (children) XFree(children);
  return found;
}

bool viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

std::vector<Window> possible_docks(Display* display, Window root) {
  std::vector<Window> windows;
  for (long client : cardinals(read_property(display, root, "_NET_CLIENT_LIST")))
    windows.push_back(static_cast<Window>(client));
  for (Window top : children_of(display, root)) {
    if (!viewable(display, top)) continue;
    windows.push_back(top);
    for (Window inner : children_of(display, top))
      if (viewable(display, inner)) windows.push_back(inner);
  }
  std::ranges::sort(windows);
  windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
  return windows;
}

// Whether [start, end] meets the `length` pixels from `from`.
bool meets(long start, long end, long from, long length) { return start < from + length && end >= from; }

PixelRect left_by(const std::vector<Strut>& struts, PixelRect monitor, ScreenSize screen) {
  long left = monitor.x, top = monitor.y;
  long right = monitor.x + monitor.width, bottom = monitor.y + monitor.height;
  for (const Strut& s : struts) {
    if (s.left > monitor.x && meets(s.left_start_y, s.left_end_y, monitor.y, monitor.height))
      left = std::max(left, s.left);
    if (s.right > 0 && screen.width - s.right < right && meets(s.right_start_y, s.right_end_y, monitor.y, monitor.height))
      right = std::min(right, screen.width - s.right);
    if (s.top > monitor.y && meets(s.top_start_x, s.top_end_x, monitor.x, monitor.width))
      top = std::max(top, s.top);
    if (s.bottom > 0 && screen.height - s.bottom < bottom &&
        meets(s.bottom_start_x, s.bottom_end_x, monitor.x, monitor.width))
      bottom = std::min(bottom, screen.height - s.bottom);
  }
  // Docks that would leave nothing are not to be believed.
  if (right <= left || bottom <= top) return monitor;
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
          static_cast<int>(bottom - top)};
}

}  // namespace

PixelRect strut_work_area(Display* display, PixelRect monitor) {
  const Window root = DefaultRootWindow(display);
  Window unused_root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  // Asked of the server: Xlib's own figures lag behind a change of the screen's size.
  if (!XGetGeometry(display, root, &unused_root, &x, &y, &width, &height, &border, &depth)) return monitor;
  const ScreenSize screen{width, height};
  std::vector<Strut> struts;
  for (Window window : possible_docks(display, root))
    if (auto strut = strut_of(display, window, screen)) struts.push_back(*strut);
  return left_by(struts, monitor, screen);
}

}  // namespace velloran::os::linux_os
