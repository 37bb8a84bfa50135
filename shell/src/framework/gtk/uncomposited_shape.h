#pragma once
// A see-through window on a screen without a compositing manager: the server draws no alpha
// there, so whatever the page leaves clear would show black. The window is then cut to the
// page's opaque outline (its rounded corners, a pill's width), and uncut again once a
// compositing manager that starts has settled.

#include <optional>
#include <vector>

#include "os/linux/x11/x11_opaque_region.h"

using GtkWidget = struct _GtkWidget;
using WebKitWebView = struct _WebKitWebView;
using GCancellable = struct _GCancellable;

namespace velloran::framework::gtk {

class UncompositedShape {
 public:
  // Follows the screen's compositing manager while both live.
  UncompositedShape(GtkWidget* window, WebKitWebView* view);
  ~UncompositedShape();
  UncompositedShape(const UncompositedShape&) = delete;
  UncompositedShape& operator=(const UncompositedShape&) = delete;

  // The page may have changed its outline (shown again, loaded, another state): look again.
  void refresh();

  // Signal, event and timer bodies, on the main thread.
  void x_event(void* event);
  void compositor_settled();
  // Before the first map: nothing of the window shows until its page has been looked at.
  void hide_until_looked();
  void look();
  // Nothing when the page could not be looked at.
  void looked(std::optional<std::vector<os::linux_os::PixelRect>> outline);

 private:
  void uncut();
  unsigned look_interval_ms() const;

  GtkWidget* window_;
  WebKitWebView* view_;
  GCancellable* cancellable_ = nullptr;
  unsigned timer_ = 0;
  unsigned settle_timer_ = 0;
  unsigned long selection_ = 0;
  int xfixes_events_ = -1;
  // A compositing manager owns the screen's selection and has settled. Without X (nothing to
  // cut) the window counts as blended.
  bool composited_ = true;
  // Looks left before the outline counts as settled (a page still fading in changes it).
  int looks_left_ = 0;
  bool cut_ = false;
  std::vector<os::linux_os::PixelRect> outline_;
};

}  // namespace velloran::framework::gtk
