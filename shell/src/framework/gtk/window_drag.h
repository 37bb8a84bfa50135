#pragma once
// Moving a frameless window with the pointer, as a title bar would: only while the primary
// button that started it is still down, and never past its release.

using GtkWidget = struct _GtkWidget;

namespace velloran::framework::gtk {

// Hands the move to the window manager (or GTK's own, without one). False when the button is
// already up: a move started then would follow the pointer until some later click.
bool begin_window_drag(GtkWidget* window);

}  // namespace velloran::framework::gtk
