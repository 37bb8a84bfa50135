// The visualizer's window on a private display: where it is and what it is, the pixels it
// shows, its shape with and without a compositing manager, and clicks going through it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "../x11/x11_desktop_fixture.h"
#include "core/audio_service/capture_session.h"
#include "eventually.h"
#include "os/linux/x11/x11_layered_window.h"
#include "platform/windows/visualizer.h"
#include "platform/windows/visualizer_drawing.h"
#include "process_slots.h"
// Last: Xlib's macros would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <poll.h>

namespace velloran::platform::windows {
namespace {

using namespace std::chrono_literals;
using fixtures::eventually;
namespace slow = fixtures::slow;

struct Geometry {
  int x, y;
  unsigned width, height;
  bool operator==(const Geometry&) const = default;
};

class VisualizerOnX11 : public testing::X11DesktopFixture {
 protected:
  void SetUp() override {
    X11DesktopFixture::SetUp();
    if (HasFatalFailure()) return;
    fixtures::restart_visualizer();
    core::audio_service::current_mic_level_milli = 0;
    host_ = std::make_shared<os::linux_os::X11LayeredWindowHost>(display());
    // The delayed hide never runs: the check mark stays for the test to look at.
    configure_visualizer({host_, &support::SystemClock::instance(), [](auto) { return true; },
                          core::audio_service::current_mic_level});
    start_visualizer_thread();
    // The operations reach the window only once it is handed out.
    ASSERT_TRUE(eventually([] { return VISUALIZER_HWND.load() != nullptr; }, slow::kDesktop));
    ASSERT_TRUE(eventually([&] { return (window_ = client_->find_window_of_class("VelloranVisualizerV2").value_or(0)) != 0; },
        slow::kDesktop));
  }
  void TearDown() override {
    if (host_) host_->stop();
    fixtures::restart_visualizer();
  }

  Display* observer() const { return client_->display(); }
  ::Window root() const { return DefaultRootWindow(observer()); }

  std::vector<::Window> top_level_windows() {
    ::Window root_return = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<::Window> windows;
    if (XQueryTree(observer(), root(), &root_return, &parent, &children, &count) && children) {
      windows.assign(children, children + count);
      XFree(children);
    }
    return windows;
  }
  std::optional<Geometry> geometry() {
    ::Window root_return = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(observer(), window_, &root_return, &x, &y, &width, &height, &border, &depth)) return std::nullopt;
    return Geometry{x, y, width, height};
  }
  bool viewable_at(Geometry wanted) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(observer(), window_, &attributes) && attributes.map_state == IsViewable &&
           geometry() == wanted;
  }
  std::vector<XRectangle> shape(int kind) {
    int count = 0, ordering = 0;
    XRectangle* rectangles = XShapeGetRectangles(observer(), window_, kind, &count, &ordering);
    std::vector<XRectangle> out(rectangles, rectangles + (rectangles ? count : 0));
    if (rectangles) XFree(rectangles);
    return out;
  }
  bool shape_holds(int x, int y) {
    for (const auto& r : shape(ShapeBounding))
      if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
    return false;
  }
  // The window's own pixels, alpha included.
  std::vector<std::uint32_t> window_pixels(unsigned width) {
    std::vector<std::uint32_t> pixels;
    XImage* image = XGetImage(observer(), window_, 0, 0, width, kVisualizerHeight, AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < kVisualizerHeight; ++y)
      for (int x = 0; x < static_cast<int>(width); ++x) pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)));
    XDestroyImage(image);
    return pixels;
  }
  std::uint32_t root_pixel(int x, int y) {
    XImage* image = XGetImage(observer(), root(), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xDEADBEEF;
    auto pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
  }
  std::shared_ptr<os::linux_os::X11LayeredWindowHost> host_;
  ::Window window_ = 0;
};

TEST_F(VisualizerOnX11, RecordingShowsTheWindowWhereItWasMovedWithItsBars) {
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(observer(), window_, &attributes));
  EXPECT_TRUE(attributes.override_redirect);
  EXPECT_EQ(attributes.depth, 32);
  EXPECT_NE(attributes.map_state, IsViewable);
  char* title = nullptr;
  ASSERT_TRUE(XFetchName(observer(), window_, &title));
  EXPECT_STREQ(title, "");
  XFree(title);
  EXPECT_TRUE(shape(ShapeInput).empty()) << "clicks must go through";

  set_visualizer_state(VisualizerState::Recording);
  move_visualizer(100, 50);
  ASSERT_TRUE(eventually([&] { return viewable_at({100, 50, 80, 40}); }, slow::kDesktop)) << "at " << geometry()->x;
  // At level 0 every bar is 2.08 pixels high around the middle; the first one spans x 16.25 to 18.75.
  EXPECT_TRUE(eventually([&] { return root_pixel(100 + 17, 50 + 20) == 0xFFFFFF; }, slow::kDesktop))
      << std::hex << root_pixel(117, 70);
  EXPECT_NE(root_pixel(100 + 10, 50 + 20), 0xFFFFFFu);

  hide_visualizer();
  EXPECT_TRUE(eventually([&] {
    XWindowAttributes now{};
    return XGetWindowAttributes(observer(), window_, &now) && now.map_state == IsUnmapped;
  }, slow::kDesktop));
}

TEST_F(VisualizerOnX11, TheCheckMarkIsShownAsDrawnAndCutToThePillWithoutACompositor) {
  show_copied_then_hide();
  ASSERT_TRUE(eventually([&] { return viewable_at({0, 0, 36, 40}); }, slow::kDesktop));
  const auto expected = draw_visualizer({VisualizerScene::Content::Check, 36});
  auto at = [&](int x, int y) { return expected[static_cast<std::size_t>(y * 36 + x)]; };
  EXPECT_EQ(at(0, 0) >> 24, 0u);
  EXPECT_EQ(at(8, 20), 0xCC000000u);
  EXPECT_NE(std::ranges::count(expected, 0xFFFFFFFFu), 0) << "no pixel of the check mark is white";
  // Outside its shape a window has no pixels of its own to read back.
  auto shown_as_drawn = [&](bool whole_window) {
    auto pixels = window_pixels(36);
    if (pixels.size() != expected.size()) return false;
    for (int y = 0; y < kVisualizerHeight; ++y)
      for (int x = 0; x < 36; ++x)
        if ((whole_window || shape_holds(x, y)) && pixels[static_cast<std::size_t>(y * 36 + x)] != at(x, y))
          return false;
    return true;
  };

  ASSERT_TRUE(eventually([&] { return shown_as_drawn(false); }, slow::kDesktop));
  EXPECT_FALSE(shape_holds(0, 0));
  EXPECT_FALSE(shape_holds(35, 39));
  EXPECT_TRUE(shape_holds(18, 20));
  EXPECT_TRUE(shape_holds(1, 20));

  // A compositing manager blends the corners itself: the whole window is shown.
  const ::Window manager = XCreateSimpleWindow(observer(), root(), 0, 0, 1, 1, 0, 0, 0);
  const Atom selection = XInternAtom(observer(), "_NET_WM_CM_S0", False);
  XSetSelectionOwner(observer(), selection, manager, CurrentTime);
  XSync(observer(), False);
  EXPECT_TRUE(eventually([&] { return shape_holds(0, 0) && shape_holds(35, 39); }, slow::kDesktop));
  EXPECT_TRUE(eventually([&] { return shown_as_drawn(true); }, slow::kDesktop));
  XSetSelectionOwner(observer(), selection, None, CurrentTime);
  XSync(observer(), False);
  EXPECT_TRUE(eventually([&] { return !shape_holds(0, 0) && shape_holds(18, 20); }, slow::kDesktop));
}

TEST_F(VisualizerOnX11, AClickOnItReachesTheWindowBelow) {
  const ::Window below = XCreateSimpleWindow(observer(), root(), 200, 200, 100, 60, 0, 0, 0xFFFFFF);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  XChangeWindowAttributes(observer(), below, CWOverrideRedirect, &attributes);
  XSelectInput(observer(), below, ButtonPressMask);
  XMapWindow(observer(), below);
  XSync(observer(), False);

  set_visualizer_state(VisualizerState::Recording);
  move_visualizer(210, 210);
  ASSERT_TRUE(eventually([&] { return viewable_at({210, 210, 80, 40}); }, slow::kDesktop));
  auto stack = top_level_windows();
  ASSERT_LT(std::ranges::find(stack, below), std::ranges::find(stack, window_)) << "the visualizer is not on top";

  xdotool({"mousemove", "240", "230", "click", "1"});
  XEvent event{};
  const bool pressed = eventually([&] {
    if (XCheckWindowEvent(observer(), below, ButtonPressMask, &event)) return true;
    pollfd wait{ConnectionNumber(observer()), POLLIN, 0};
    poll(&wait, 1, 100);
    return false;
  }, slow::kDesktop);
  ASSERT_TRUE(pressed);
  EXPECT_EQ(event.xbutton.x_root, 240);
  EXPECT_EQ(event.xbutton.y_root, 230);
}

TEST(VisualizerWithoutDisplay, TheWindowCannotBeMade) {
  os::linux_os::X11LayeredWindowHost host(":65003");
  bool created = false;
  auto ran = host.run({"VelloranVisualizerV2", 80, 40, 16ms}, [&](auto) { created = true; }, [](auto&) {});
  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(ran.error(), "cannot open display \":65003\"");
  EXPECT_FALSE(created);
}

}  // namespace
}  // namespace velloran::platform::windows
