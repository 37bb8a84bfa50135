// The pills (the overlay and the program's visualizer) under a real compositing manager (picom),
// which blends the window's own pixels over the desktop: their clear corners must stay clear, or
// they show as a dark box, also on the screen while a manager that has just started takes it over.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "compositing_manager.h"
#include "desktop_session.h"
#include "eventually.h"
#include "framework/gtk/gtk_app.h"
#include "gtk_test_display.h"
#include "machine_skip.h"
#include "shell_beside.h"
#include "managed_desktop_probe.h"
#include "support/expected.h"
#include "window_manager.h"
#include "x11_test_client.h"
#include "x11_window_facts.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace velloran::framework::gtk {
namespace {

using namespace std::chrono_literals;
namespace slow = fixtures::slow;

struct Point {
  int x, y;
};

struct Pill {
  std::string name;  // what finds its window: the overlay's title, the visualizer's class
  int width, height;
  Point inside;  // drawn opaque by the pill
  std::vector<Point> clear;
};

// The pills' round ends leave their corners clear.
const Pill kOverlay{"Overlay", 80, 36, {10, 18}, {{0, 0}, {79, 0}, {0, 35}, {79, 35}}};
// At its recording width; its pill leaves the top and bottom rows clear too.
const Pill kVisualizer{"VelloranVisualizerV2", 80, 40, {10, 20}, {{0, 0}, {79, 0}, {0, 39}, {79, 39}}};

// Shows the overlay as the shell does at each dictation: the page hears its state, then the
// window shows. Told again now and then, since the page may not have listened yet the first time.
class OverlayTeller {
 public:
  explicit OverlayTeller(App& app) : app_(app), overlay_(app.get_window("overlay")) {}
  bool found() const { return overlay_ != nullptr; }
  void tell() {
    if (std::chrono::steady_clock::now() - last_told_ < 500ms) return;
    last_told_ = std::chrono::steady_clock::now();
    (void)app_.emit("show-overlay", Json("recording"));
    (void)overlay_->show();
  }
  // A level at every call, so the bars are drawn again and again.
  void next_level() {
    const double level = (levels_++ % 10) / 10.0;
    (void)app_.emit("mic-level", Json::array({level, level, level, level, level}));
  }

 private:
  App& app_;
  std::shared_ptr<Window> overlay_;
  std::chrono::steady_clock::time_point last_told_ = std::chrono::steady_clock::now() - 1h;
  int levels_ = 0;
};

// The window find() finds once the server has mapped it, while show() is done again and again;
// nothing within the limit.
std::optional<unsigned long> once_viewable(Display* d, const std::function<std::optional<unsigned long>()>& find,
                                           const std::function<void()>& show) {
  std::optional<unsigned long> xid;
  const bool viewable = fixtures::eventually(
      [&] {
        show();
        if (!xid) xid = find();
        auto facts = xid ? fixtures::x11_window_facts(d, *xid) : std::nullopt;
        return facts && facts->viewable;
      },
      slow::kWebEngine);
  return viewable ? xid : std::nullopt;
}

std::optional<unsigned long> viewable_overlay(Display* d, OverlayTeller& teller) {
  return once_viewable(
      d, [&] { return fixtures::find_program_window(d, static_cast<std::uint32_t>(getpid()), kOverlay.name); },
      [&] { teller.tell(); });
}

// The alpha of the overlay window's own pixels at its clear corners, once its pill has faded in
// and been drawn again and again as the levels change; nothing when it never showed.
std::optional<std::vector<unsigned long>> corner_alphas_after_redraws(App& app, Display* d) {
  OverlayTeller teller(app);
  if (!teller.found()) return std::nullopt;
  const Pill& pill = kOverlay;
  auto xid = viewable_overlay(d, teller);
  if (!xid) return std::nullopt;
  int levels = 0;
  const auto pixel = [&](Point p) -> std::optional<unsigned long> {
    XImage* image = XGetImage(d, *xid, p.x, p.y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return value;
  };
  const bool redrawn = fixtures::eventually(
      [&] {
        teller.tell();
        teller.next_level();
        auto facts = fixtures::x11_window_facts(d, *xid);
        if (!facts || !facts->viewable) return false;
        auto inside = pixel(pill.inside);
        if (levels > 0 || (inside && *inside >> 24 == 0xFF)) ++levels;
        return levels > 300;
      },
      slow::kWebEngine);
  if (!redrawn) return std::nullopt;
  std::vector<unsigned long> alphas;
  for (Point p : pill.clear) alphas.push_back(pixel(p).value_or(0xFF000000) >> 24);
  return alphas;
}

// What the compositing manager blends: the window's own clear corners hold only the little
// of the pill's shadow that reaches them, however often the page was drawn.
TEST(CompositedPillsTest, TheOverlaysClearCornersStayClearAsItIsDrawnAgain) {
  const auto& display = fixtures::gtk_test_display();
  ASSERT_FALSE(display.empty()) << "no Xvfb or session bus";
  fixtures::X11TestClient x11(display);
  fixtures::WindowManager manager(display);
  ASSERT_TRUE(manager.running()) << manager.error();
  fixtures::CompositingManager compositor(display);
  ASSERT_TRUE(compositor.running()) << compositor.error();

  std::optional<std::vector<unsigned long>> alphas;
  run_shell_beside([&](App& app) { alphas = corner_alphas_after_redraws(app, x11.display()); });
  ASSERT_TRUE(alphas) << "the overlay's pill was never drawn";
  for (std::size_t i = 0; i < alphas->size(); ++i)
    EXPECT_LT((*alphas)[i], 0x40u) << "corner (" << kOverlay.clear[i].x << ", " << kOverlay.clear[i].y
                                   << ") darkened to alpha " << (*alphas)[i];
}

// The desktop's colour: bright, so a dark box over it stands out.
constexpr unsigned long kDesktopColour = 0xFFFFFF;

// A desktop of one colour, set as a wallpaper setter sets it: the root's background and the
// pixmap a compositing manager paints below the windows. It lasts as long as the connection.
void paint_the_desktop(Display* d, unsigned long rgb) {
  const ::Window root = DefaultRootWindow(d);
  Pixmap tile = XCreatePixmap(d, root, 1, 1, DefaultDepth(d, DefaultScreen(d)));
  GC gc = XCreateGC(d, tile, 0, nullptr);
  XSetForeground(d, gc, rgb);
  XFillRectangle(d, tile, gc, 0, 0, 1, 1);
  XFreeGC(d, gc);
  for (const char* name : {"_XROOTPMAP_ID", "_XSETROOT_ID"})
    XChangeProperty(d, root, XInternAtom(d, name, False), XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&tile), 1);
  XSetWindowBackgroundPixmap(d, root, tile);
  XClearWindow(d, root);
  XSync(d, False);
}

// Far darker than the white desktop under the little of the pill's shadow that reaches a corner.
bool dark(unsigned long rgb) {
  for (int shift : {0, 8, 16})
    if (((rgb >> shift) & 0xFF) < 0x80) return true;
  return false;
}

// What the screen showed of a pill from the moment it was mapped.
struct OnScreen {
  bool mapped = false;
  bool pill_seen = false;
  // Uncut, for the compositing manager to blend.
  bool whole = false;
  int dark_corner_samples = 0;
  std::chrono::duration<double> first_dark{-1}, last_dark{-1};
};

// Read from the root window, which under a compositing manager holds the picture it drew, from
// the map of the pill's window until the pill has shown and the window has been whole for a
// while; redraw() runs before each look.
OnScreen watch_the_screen(Display* d, unsigned long xid, const Pill& pill, const std::function<void()>& redraw) {
  OnScreen seen;
  seen.mapped = true;
  const auto mapped = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> whole_since;
  (void)fixtures::eventually(
      [&] {
        redraw();
        const auto at = fixtures::root_position(d, xid);
        XImage* image = XGetImage(d, DefaultRootWindow(d), at.x, at.y, pill.width, pill.height, AllPlanes, ZPixmap);
        if (!image) return false;
        if (dark(XGetPixel(image, pill.inside.x, pill.inside.y))) seen.pill_seen = true;
        bool corner_dark = false;
        for (Point p : pill.clear) corner_dark = corner_dark || dark(XGetPixel(image, p.x, p.y));
        XDestroyImage(image);
        const auto now = std::chrono::steady_clock::now();
        if (corner_dark) {
          ++seen.dark_corner_samples;
          if (seen.first_dark.count() < 0) seen.first_dark = now - mapped;
          seen.last_dark = now - mapped;
        }
        const auto shape = fixtures::bounding_shape(d, xid);
        const bool whole = shape.size() == 1 && shape[0].width == pill.width && shape[0].height == pill.height;
        if (!whole) whole_since.reset();
        if (whole && !whole_since) whole_since = now;
        seen.whole = whole_since && now - *whole_since > 1s;
        return seen.pill_seen && seen.whole && now - mapped > 3s;
      },
      slow::kWebEngine);
  return seen;
}

OnScreen watch_the_overlay(App& app, Display* d) {
  OverlayTeller teller(app);
  if (!teller.found()) return {};
  auto xid = viewable_overlay(d, teller);
  if (!xid) return {};
  return watch_the_screen(d, *xid, kOverlay, [&] {
    teller.tell();
    teller.next_level();
  });
}

void expect_the_desktop_through_the_corners(const OnScreen& seen) {
  EXPECT_TRUE(seen.pill_seen) << "the pill never reached the screen";
  EXPECT_TRUE(seen.whole) << "never left whole for the compositing manager to blend";
  EXPECT_EQ(seen.dark_corner_samples, 0) << "its clear corners showed dark from " << seen.first_dark.count()
                                         << " s to " << seen.last_dark.count() << " s after the map";
}

// A compositing manager that starts while the program runs takes its selection a moment before
// it takes the screen; in between the server still draws windows itself, and the clear parts of
// a pill shown whole then would be black.
TEST(CompositedPillsTest, TheOverlayShownAsACompositorStartsShowsTheDesktopThroughItsCorners) {
  const auto& display = fixtures::gtk_test_display();
  ASSERT_FALSE(display.empty()) << "no Xvfb or session bus";
  fixtures::X11TestClient x11(display);
  fixtures::WindowManager manager(display);
  ASSERT_TRUE(manager.running()) << manager.error();
  paint_the_desktop(x11.display(), kDesktopColour);

  std::string compositor_error;
  OnScreen seen;
  run_shell_beside([&](App& app) {
    fixtures::CompositingManager compositor(display);
    if (!compositor.running()) {
      compositor_error = compositor.error();
      return;
    }
    seen = watch_the_overlay(app, x11.display());
  });
  ASSERT_EQ(compositor_error, "");
  ASSERT_TRUE(seen.mapped) << "the overlay was never mapped";
  expect_the_desktop_through_the_corners(seen);
}

// The default hotkey, Right Ctrl, pressed or released as the user would.
void press_the_hotkey(Display* d, bool down) {
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_R), down ? True : False, CurrentTime);
  XFlush(d);
}

// The same for the visualizer, a window of the program's own beside the pointer while it records.
TEST(CompositedPillsTest, TheVisualizerShownAsACompositorStartsShowsTheDesktopThroughItsCorners) {
  if (fixtures::DesktopSession::program_path().empty())
    return fixtures::skip_on_this_machine("this build has no desktop shell");
  auto session = fixtures::DesktopSession::start(fixtures::onboarded_session(true, true));
  ASSERT_TRUE(session) << session.error();
  fixtures::DesktopSession& desktop = **session;
  fixtures::X11TestClient x11(desktop.display_name());
  Display* d = x11.display();
  paint_the_desktop(d, kDesktopColour);
  auto started = desktop.start_program();
  ASSERT_TRUE(started) << started.error();
  // The tray item registers once the hotkey listens.
  ASSERT_TRUE(fixtures::eventually([&] { return !desktop.tray_watcher().items().empty(); }, slow::kProgramStart))
      << "the tray item never registered";
  fixtures::CompositingManager compositor(desktop.display_name());
  ASSERT_TRUE(compositor.running()) << compositor.error();

  press_the_hotkey(d, true);
  OnScreen seen;
  if (auto xid = once_viewable(d, [&] { return x11.find_window_of_class(kVisualizer.name); }, [] {}))
    seen = watch_the_screen(d, *xid, kVisualizer, [] {});
  press_the_hotkey(d, false);
  ASSERT_TRUE(seen.mapped) << "the visualizer was never mapped";
  expect_the_desktop_through_the_corners(seen);
}

}  // namespace
}  // namespace velloran::framework::gtk
