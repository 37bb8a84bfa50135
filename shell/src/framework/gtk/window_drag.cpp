#include "framework/gtk/window_drag.h"

#include <gtk/gtk.h>
#include <gdk/gdkx.h>

namespace velloran::framework::gtk {
namespace {

constexpr guint kReleaseCheckMs = 30;
// The move-resize message's action that ends a move the manager is running.
constexpr long kMoveResizeCancel = 11;

GdkDevice* pointer_of(GtkWidget* window) {
  return gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(window)));
}

bool primary_button_down(GtkWidget* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (!gdk_window) return false;
  GdkModifierType mask{};
  gdk_device_get_state(pointer_of(window), gdk_window, nullptr, &mask);
  return (mask & GDK_BUTTON1_MASK) != 0;
}

// The button may come up between our look and the manager's grab; the manager then never sees
// the release and would keep the move going.
void cancel_managers_move(GtkWidget* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return;
  Display* display = GDK_WINDOW_XDISPLAY(gdk_window);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = GDK_WINDOW_XID(gdk_window);
  event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(gtk_widget_get_display(window),
                                                                     "_NET_WM_MOVERESIZE");
  event.xclient.format = 32;
  event.xclient.data.l[2] = kMoveResizeCancel;
  event.xclient.data.l[3] = 1;
  event.xclient.data.l[4] = 1;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

gboolean check_release(gpointer data) {
  auto* window = static_cast<GtkWidget*>(data);
  if (gtk_widget_in_destruction(window) || !gtk_widget_get_realized(window)) return G_SOURCE_REMOVE;
  if (primary_button_down(window)) return G_SOURCE_CONTINUE;
  cancel_managers_move(window);
  return G_SOURCE_REMOVE;
}

}  // namespace

bool begin_window_drag(GtkWidget* window) {
  if (!primary_button_down(window)) return false;
  int x = 0, y = 0;
  gdk_device_get_position(pointer_of(window), nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(window), 1, x, y, GDK_CURRENT_TIME);
  g_timeout_add_full(G_PRIORITY_DEFAULT, kReleaseCheckMs, check_release, g_object_ref(window), g_object_unref);
  return true;
}

}  // namespace velloran::framework::gtk
