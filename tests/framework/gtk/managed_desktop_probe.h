#pragma once
// What a test reads of windows on a display where a window manager runs: the manager
// reparents the windows it manages into frames, so they are found below the root's children.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct _XDisplay;

namespace velloran::fixtures {

// A window of the process whose _NET_WM_NAME contains the text, at the top or inside a frame.
std::optional<unsigned long> find_program_window(_XDisplay* display, std::uint32_t pid, const std::string& name_part);

struct RootPosition {
  int x = 0;
  int y = 0;
  bool operator==(const RootPosition&) const = default;
  friend void PrintTo(const RootPosition& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }
};
RootPosition root_position(_XDisplay* display, unsigned long window);
// The top-left corner of the first desktop's work area, as the manager announces it.
std::optional<RootPosition> work_area_origin(_XDisplay* display);

// Not reparented into a manager's frame.
bool child_of_root(_XDisplay* display, unsigned long window);
bool override_redirect(_XDisplay* display, unsigned long window);

// Asks the manager to make the window active, as a pager does; true once it has the focus.
bool activate(_XDisplay* display, unsigned long window);

// Whether the manager lists the window among its clients (what taskbars and pagers show).
bool listed_by_manager(_XDisplay* display, unsigned long window);

struct ShapeRectangle {
  int x, y, width, height;
};
std::vector<ShapeRectangle> bounding_shape(_XDisplay* display, unsigned long window);

}  // namespace velloran::fixtures
