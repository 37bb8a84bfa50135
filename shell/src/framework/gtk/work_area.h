#pragma once
// The primary monitor's work area: the screen less the panels that reserve an edge.

#include <gtk/gtk.h>

#include <optional>

namespace velloran::framework::gtk {

// In GDK's units. Where the window manager publishes no work area, the docks' struts make it.
std::optional<GdkRectangle> primary_work_area(GtkWidget* widget);

}  // namespace velloran::framework::gtk
