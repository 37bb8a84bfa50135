#include "framework/gtk/work_area.h"

#include <algorithm>

#include "os/linux/x11/x11_strut_work_area.h"

// Last: Xlib's macros would break the headers above.
#include <gdk/gdkx.h>

namespace velloran::framework::gtk {
namespace {

int divided_up(int value, int scale) { return (value + scale - 1) / scale; }

}  // namespace

std::optional<GdkRectangle> primary_work_area(GtkWidget* widget) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  // GDK takes the work area only from a manager that says it publishes one: without, it gives
  // the whole monitor, even with a stale one left by an earlier manager on the root.
  if (!GDK_IS_X11_DISPLAY(display) ||
      gdk_x11_screen_supports_net_wm_hint(gdk_display_get_default_screen(display),
                                          gdk_atom_intern_static_string("_NET_WORKAREA")))
    return area;
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  // Struts are in device pixels; GDK's rectangles in its own.
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  gdk_x11_display_error_trap_push(display);
  const auto left = os::linux_os::strut_work_area(
      GDK_DISPLAY_XDISPLAY(display),
      {geometry.x * scale, geometry.y * scale, geometry.width * scale, geometry.height * scale});
  gdk_x11_display_error_trap_pop_ignored(display);
  // Rounded inwards, so no pixel of a panel is counted in.
  const int x = divided_up(left.x, scale), y = divided_up(left.y, scale);
  return GdkRectangle{x, y, (left.x + left.width) / scale - x, (left.y + left.height) / scale - y};
}

}  // namespace velloran::framework::gtk
