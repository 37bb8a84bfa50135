// The overlay under a real compositing manager (picom), which blends the window's own pixels
// over the desktop: its clear corners must stay clear, or they show as a dark box.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "compositing_manager.h"
#include "eventually.h"
#include "framework/gtk/gtk_app.h"
#include "gtk_test_display.h"
#include "shell_beside.h"
#include "managed_desktop_probe.h"
#include "support/expected.h"
#include "window_manager.h"
#include "x11_test_client.h"
#include "x11_window_facts.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velloran::framework::gtk {
namespace {

using namespace std::chrono_literals;

struct Point {
  int x, y;
};

struct Pill {
  std::string title;
  Point inside;  // drawn opaque by the pill
  std::vector<Point> clear;
};

const std::array<Pill, 1> kPills{
    // 80 x 36, the pill's round ends leave its corners clear.
    Pill{"Overlay", {10, 18}, {{0, 0}, {79, 0}, {0, 35}, {79, 35}}},
};

// The alpha of the overlay window's own pixels at its clear corners, once its pill has faded in
// and been drawn again and again as the levels change; nothing when it never showed.
std::optional<std::vector<unsigned long>> corner_alphas_after_redraws(App& app, Display* d) {
  auto overlay = app.get_window("overlay");
  if (!overlay) return std::nullopt;
  const Pill& pill = kPills[0];
  std::optional<unsigned long> xid;
  auto last_told = std::chrono::steady_clock::now() - 1h;
  int levels = 0;
  const auto pixel = [&](Point p) -> std::optional<unsigned long> {
    XImage* image = XGetImage(d, *xid, p.x, p.y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return value;
  };
  // Told again now and then, since the page may not have listened yet the first time; a level
  // at every turn, so the bars are drawn again and again.
  const bool redrawn = fixtures::eventually(
      [&] {
        if (std::chrono::steady_clock::now() - last_told > 500ms) {
          last_told = std::chrono::steady_clock::now();
          (void)app.emit("show-overlay", Json("recording"));
          (void)overlay->show();
        }
        const double level = (levels % 10) / 10.0;
        (void)app.emit("mic-level", Json::array({level, level, level, level, level}));
        if (!xid) xid = fixtures::find_program_window(d, static_cast<std::uint32_t>(getpid()), pill.title);
        auto facts = xid ? fixtures::x11_window_facts(d, *xid) : std::nullopt;
        if (!facts || !facts->viewable) return false;
        auto inside = pixel(pill.inside);
        if (levels > 0 || (inside && *inside >> 24 == 0xFF)) ++levels;
        return levels > 300;
      },
      60s);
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
    EXPECT_LT((*alphas)[i], 0x40u) << "corner (" << kPills[0].clear[i].x << ", " << kPills[0].clear[i].y
                                   << ") darkened to alpha " << (*alphas)[i];
}

}  // namespace
}  // namespace velloran::framework::gtk
