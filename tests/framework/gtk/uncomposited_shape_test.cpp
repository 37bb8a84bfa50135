// See-through windows on a desktop whose window manager does not composite: the server would
// draw their clear parts black, so they are cut to the page's outline; a compositing manager
// that starts gets them whole (it blends them), and when it stops they are cut again. They are
// mapped already cut, never whole.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <thread>

#include "compositor_stand_in.h"
#include "eventually.h"
#include "first_map_shapes.h"
#include "framework/gtk/gtk_app.h"
#include "gtk_test_display.h"
#include "shell_beside.h"
#include "managed_desktop_probe.h"
#include "support/expected.h"
#include "window_manager.h"
#include "x11_test_client.h"
#include "x11_window_facts.h"

namespace velloran::framework::gtk {
namespace {

namespace slow = fixtures::slow;
using fixtures::ShapeRectangle;

struct Point {
  int x, y;
};

// Where each page draws its pill, and where it leaves the window clear.
struct Outline {
  std::string title;
  int width, height;
  Point inside;
  std::vector<Point> clear;
};

const std::vector<Outline> kOutlines{
    // The overlay's pill fills the window, its corners rounded away.
    {"Overlay", 80, 36, {40, 18}, {{0, 0}, {79, 0}, {0, 35}, {79, 35}}},
    // The tooltip's recording pill is narrower than its window and centred in it.
    {"Tooltip", 116, 40, {58, 20}, {{0, 0}, {8, 20}, {107, 20}, {115, 39}}},
};

bool covers(const std::vector<ShapeRectangle>& shape, Point p) {
  for (const auto& r : shape)
    if (p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height) return true;
  return false;
}

bool cut_to(const std::vector<ShapeRectangle>& shape, const Outline& outline) {
  if (!covers(shape, outline.inside)) return false;
  for (Point p : outline.clear)
    if (covers(shape, p)) return false;
  return true;
}

bool whole(const std::vector<ShapeRectangle>& shape, const Outline& outline) {
  return shape.size() == 1 && shape[0].x == 0 && shape[0].y == 0 && shape[0].width == outline.width &&
         shape[0].height == outline.height;
}

struct Seen {
  bool shown = false;
  std::vector<bool> cut_without, whole_with, cut_after;
  std::vector<int> depth;
};

void watch_the_shapes(App& app, const std::string& display, _XDisplay* d, Seen& seen) {
  auto overlay = app.get_window("overlay");
  auto tooltip = app.get_window("tooltip");
  if (!overlay || !tooltip) return;
  // As the shell does at each dictation: the page hears its state, then the window shows. Told
  // again now and then, since the page may not have listened yet the first time.
  auto last_told = std::chrono::steady_clock::now() - std::chrono::hours(1);
  const auto tell = [&] {
    if (std::chrono::steady_clock::now() - last_told < std::chrono::milliseconds(500)) return;
    last_told = std::chrono::steady_clock::now();
    (void)app.emit("show-overlay", Json("recording"));
    (void)overlay->show();
  };
  (void)tooltip->set_position({300, 200});
  (void)tooltip->show();
  std::vector<unsigned long> xids;
  seen.shown = fixtures::eventually(
      [&] {
        tell();
        xids.clear();
        seen.depth.clear();
        for (const auto& outline : kOutlines) {
          auto xid = fixtures::find_program_window(d, static_cast<std::uint32_t>(getpid()), outline.title);
          auto facts = xid ? fixtures::x11_window_facts(d, *xid) : std::nullopt;
          if (!facts || !facts->viewable) return false;
          xids.push_back(*xid);
          seen.depth.push_back(facts->depth);
        }
        return true;
      },
      slow::kWebEngine);
  if (!seen.shown) return;
  // Whether each window's shape comes to hold; all are waited for together.
  const auto every = [&](std::vector<bool>& out, auto&& holds) {
    out.assign(kOutlines.size(), false);
    const bool all = fixtures::eventually(
        [&] {
          tell();
          for (std::size_t i = 0; i < kOutlines.size(); ++i)
            out[i] = holds(fixtures::bounding_shape(d, xids[i]), kOutlines[i]);
          return std::ranges::all_of(out, [](bool held) { return held; });
        },
        slow::kWebEngine);
    return all;
  };
  if (!every(seen.cut_without, cut_to)) return;
  {
    fixtures::CompositorStandIn compositor(display);
    if (!compositor.owns_selection() || !every(seen.whole_with, whole)) return;
  }
  every(seen.cut_after, cut_to);
}

TEST(UncompositedShapeTest, SeeThroughWindowsAreCutToTheirOutlineWhileNoCompositorRuns) {
  const auto& display = fixtures::gtk_test_display();
  ASSERT_FALSE(display.empty()) << "no Xvfb or session bus";
  fixtures::WindowManager manager(display);
  ASSERT_TRUE(manager.running()) << manager.error();
  fixtures::X11TestClient x11(display);

  Seen seen;
  run_shell_beside([&](App& app) { watch_the_shapes(app, display, x11.display(), seen); });
  ASSERT_TRUE(seen.shown) << "the overlay and the tooltip did not both show";
  for (std::size_t i = 0; i < kOutlines.size(); ++i) {
    SCOPED_TRACE(kOutlines[i].title);
    EXPECT_EQ(seen.depth[i], 32) << "drawn without alpha for a compositing manager";
    ASSERT_TRUE(seen.cut_without[i]) << "left whole, its clear parts black";
    ASSERT_TRUE(i < seen.whole_with.size() && seen.whole_with[i]) << "still cut under a compositing manager";
    EXPECT_TRUE(i < seen.cut_after.size() && seen.cut_after[i]) << "not cut again when the compositing manager stopped";
  }
}

// The outline is known only once the page has drawn into the mapped window; until then the
// window shows nothing rather than a black rectangle.
TEST(UncompositedShapeTest, TheFirstShowIsCutFromItsFirstFrame) {
  const auto& display = fixtures::gtk_test_display();
  ASSERT_FALSE(display.empty()) << "no Xvfb or session bus";
  fixtures::WindowManager manager(display);
  ASSERT_TRUE(manager.running()) << manager.error();
  fixtures::X11TestClient x11(display);
  fixtures::FirstMapShapes shapes(display);
  ASSERT_TRUE(shapes.watching());

  std::vector<std::optional<fixtures::ShapeAtMap>> at_map(kOutlines.size());
  bool shown = false;
  run_shell_beside([&](App& app) {
    auto overlay = app.get_window("overlay");
    auto tooltip = app.get_window("tooltip");
    if (!overlay || !tooltip) return;
    (void)tooltip->set_position({300, 200});
    (void)tooltip->show();
    (void)app.emit("show-overlay", Json("recording"));
    (void)overlay->show();
    shown = fixtures::eventually(
        [&] {
          for (std::size_t i = 0; i < kOutlines.size(); ++i) {
            auto xid = fixtures::find_program_window(x11.display(), static_cast<std::uint32_t>(getpid()),
                                                     kOutlines[i].title);
            at_map[i] = xid ? shapes.at_first_map(*xid) : std::nullopt;
          }
          return std::ranges::all_of(at_map, [](const auto& shape) { return shape.has_value(); });
        },
        slow::kWebEngine);
  });
  ASSERT_TRUE(shown) << "the overlay and the tooltip were not both mapped";
  for (std::size_t i = 0; i < kOutlines.size(); ++i) {
    SCOPED_TRACE(kOutlines[i].title);
    EXPECT_TRUE(at_map[i]->shaped) << "mapped whole: its clear parts showed black";
  }
}

}  // namespace
}  // namespace velloran::framework::gtk

