#include "framework/gtk/uncomposited_shape.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

#include <fmt/format.h>

// Last: Xlib's macros would break the headers above.
#include <gdk/gdkx.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

namespace velloran::framework::gtk {
namespace {

// Long enough for a page's own transition to move on between two looks.
constexpr guint kLookIntervalMs = 300;
// A window cut to nothing shows nothing until looked at: sooner then.
constexpr guint kUnseenLookIntervalMs = 100;
// A page that never settles (an animation) is cut to its last look after these.
constexpr int kMostLooks = 8;

std::vector<os::linux_os::PixelRect> outline_of(cairo_surface_t* snapshot, int window_width, int window_height) {
  const int width = std::max(1, window_width), height = std::max(1, window_height);
  // Drawn again at the window's own size: the snapshot may come in device pixels.
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(image);
  const int snapshot_width = cairo_image_surface_get_width(snapshot);
  const int snapshot_height = cairo_image_surface_get_height(snapshot);
  if (cairo_surface_get_type(snapshot) == CAIRO_SURFACE_TYPE_IMAGE && snapshot_width > 0 && snapshot_height > 0)
    cairo_scale(cr, static_cast<double>(width) / snapshot_width, static_cast<double>(height) / snapshot_height);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, snapshot, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  // Premultiplied native 32-bit words with alpha on top: the layered frame's own layout.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(pixels.data() + static_cast<std::size_t>(y) * width, data + static_cast<std::size_t>(y) * stride,
                static_cast<std::size_t>(width) * 4);
  cairo_surface_destroy(image);
  return os::linux_os::opaque_region({width, height, pixels});
}

void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  cairo_surface_t* snapshot = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  // Cancelled means the shape has gone: data is not to be touched then.
  if (error) {
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    if (!cancelled) static_cast<UncompositedShape*>(data)->looked(std::nullopt);
    return;
  }
  auto* shape = static_cast<UncompositedShape*>(data);
  GtkWidget* view = GTK_WIDGET(source);
  shape->looked(outline_of(snapshot, gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view)));
  cairo_surface_destroy(snapshot);
}

gboolean on_look(gpointer data) {
  static_cast<UncompositedShape*>(data)->look();
  return G_SOURCE_REMOVE;
}

gboolean on_compositor_settled(gpointer data) {
  static_cast<UncompositedShape*>(data)->compositor_settled();
  return G_SOURCE_REMOVE;
}

// Straight to the server: a shape asked of GDK did not always reach it once the compositing
// manager had come and gone.
void set_bounding_shape(GtkWidget* window, const std::vector<os::linux_os::PixelRect>* outline) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return;
  Display* display = GDK_WINDOW_XDISPLAY(gdk_window);
  const ::Window xid = GDK_WINDOW_XID(gdk_window);
  if (!outline) {
    XShapeCombineMask(display, xid, ShapeBounding, 0, 0, None, ShapeSet);
    return;
  }
  const int scale = gdk_window_get_scale_factor(gdk_window);
  std::vector<XRectangle> rectangles;
  rectangles.reserve(outline->size());
  for (const auto& r : *outline)
    rectangles.push_back({static_cast<short>(r.x * scale), static_cast<short>(r.y * scale),
                          static_cast<unsigned short>(r.width * scale), static_cast<unsigned short>(r.height * scale)});
  XShapeCombineRectangles(display, xid, ShapeBounding, 0, 0, rectangles.data(), static_cast<int>(rectangles.size()),
                          ShapeSet, YXBanded);
}

GdkFilterReturn on_x_event(GdkXEvent* event, GdkEvent*, gpointer data) {
  static_cast<UncompositedShape*>(data)->x_event(event);
  return GDK_FILTER_CONTINUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<UncompositedShape*>(data)->refresh();
}

void on_map(GtkWidget*, gpointer data) { static_cast<UncompositedShape*>(data)->refresh(); }

void on_realize(GtkWidget*, gpointer data) { static_cast<UncompositedShape*>(data)->hide_until_looked(); }

}  // namespace

// GDK's own compositing flag misses a manager whose connection just closed (the usual way one
// stops), so the manager's selection is watched here.
UncompositedShape::UncompositedShape(GtkWidget* window, WebKitWebView* view)
    : window_(window), view_(view), cancellable_(g_cancellable_new()) {
  GdkDisplay* display = gtk_widget_get_display(window_);
  if (GDK_IS_X11_DISPLAY(display)) {
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const int screen = gdk_x11_screen_get_screen_number(gtk_widget_get_screen(window_));
    selection_ = XInternAtom(x, fmt::format("_NET_WM_CM_S{}", screen).c_str(), False);
    if (int events = 0, errors = 0; XFixesQueryExtension(x, &events, &errors)) {
      // Watched before it is first read, so no change goes unseen.
      XFixesSelectSelectionInput(x, RootWindow(x, screen), selection_,
                                 XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                     XFixesSelectionClientCloseNotifyMask);
      xfixes_events_ = events;
      gdk_window_add_filter(nullptr, on_x_event, this);
    }
    composited_ = XGetSelectionOwner(x, selection_) != None;
  }
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(window_, "map", G_CALLBACK(on_map), this);
  if (gtk_widget_get_realized(window_))
    hide_until_looked();
  else
    g_signal_connect_after(window_, "realize", G_CALLBACK(on_realize), this);
}

void UncompositedShape::hide_until_looked() {
  // Its page cannot be looked at before the window is mapped, and mapped whole it would show
  // black until the first look: it starts cut to nothing.
  if (composited_ || cut_ || gtk_widget_get_mapped(window_)) return;
  const std::vector<os::linux_os::PixelRect> nothing;
  set_bounding_shape(window_, &nothing);
  cut_ = true;
  outline_.clear();
}

UncompositedShape::~UncompositedShape() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  if (timer_) g_source_remove(timer_);
  if (settle_timer_) g_source_remove(settle_timer_);
  if (xfixes_events_ >= 0) gdk_window_remove_filter(nullptr, on_x_event, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
}

void UncompositedShape::x_event(void* raw) {
  const auto* event = static_cast<const XEvent*>(raw);
  if (event->type != xfixes_events_ + XFixesSelectionNotify) return;
  const auto* notice = reinterpret_cast<const XFixesSelectionNotifyEvent*>(event);
  if (notice->selection != selection_) return;
  // Its window gone or its client closed, the manager has left too. A new owner blends only
  // once settled; until then the window is cut as without one.
  const bool owned = notice->subtype == XFixesSetSelectionOwnerNotify && notice->owner != None;
  if (settle_timer_) g_source_remove(settle_timer_);
  settle_timer_ = owned ? g_timeout_add(guint(os::linux_os::kCompositorSettle.count()), on_compositor_settled, this) : 0;
  if (composited_) {
    composited_ = false;
    // GTK answers the change after this filter and may reset the window's shape: the next look
    // cuts it again even to the same outline.
    cut_ = false;
    outline_.clear();
  }
  refresh();
}

void UncompositedShape::compositor_settled() {
  settle_timer_ = 0;
  composited_ = true;
  uncut();
}

void UncompositedShape::refresh() {
  if (composited_) return;
  looks_left_ = kMostLooks;
  if (!timer_) timer_ = g_timeout_add(look_interval_ms(), on_look, this);
}

void UncompositedShape::look() {
  timer_ = 0;
  if (composited_ || !gtk_widget_get_mapped(window_)) return;
  webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND,
                               cancellable_, on_snapshot, this);
}

void UncompositedShape::looked(std::optional<std::vector<os::linux_os::PixelRect>> outline) {
  // A compositing manager that came meanwhile blends the window itself; a page that could not
  // be looked at keeps the window as it is. An empty look is taken for a page not drawn yet
  // (snapshots now and then miss its layers): cut to it, the window would vanish; it does not
  // settle the outline either.
  if (composited_) return;
  // Cut to nothing, its page not seen drawn yet.
  const bool unseen = cut_ && outline_.empty();
  if (!outline) {
    // Better whole than not at all.
    if (unseen) uncut();
    return;
  }
  const bool settled = cut_ && !outline_.empty() && *outline == outline_;
  // Until its page is drawn the window waits for it however long that takes.
  if (unseen && outline->empty()) ++looks_left_;
  if (!outline->empty()) {
    // Applied at every look, settled or not: the window's shape does not always survive what
    // GTK does to it meanwhile.
    set_bounding_shape(window_, &*outline);
    cut_ = true;
    outline_ = std::move(*outline);
  }
  if (!settled && --looks_left_ > 0 && !timer_) timer_ = g_timeout_add(look_interval_ms(), on_look, this);
}

unsigned UncompositedShape::look_interval_ms() const {
  return cut_ && outline_.empty() ? kUnseenLookIntervalMs : kLookIntervalMs;
}

void UncompositedShape::uncut() {
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
  if (!cut_) return;
  set_bounding_shape(window_, nullptr);
  cut_ = false;
  outline_.clear();
}

}  // namespace velloran::framework::gtk

