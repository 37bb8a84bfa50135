// The tooltip window on a real display: placed in root-window pixels, kept above and out of the
// taskbar, see-through where the screen can blend, and letting clicks through to whatever lies
// below it.

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "app_context/generate_context.h"
#include "child_process.h"
#include "eventually.h"
#include "framework/gtk/gtk_app.h"
#include "gtk_test_display.h"
#include "run_limit.h"
#include "setup/tooltip_window.h"
#include "support/expected.h"
#include "x11_test_client.h"
#include "x11_window_facts.h"

// Last: its macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velloran::framework::gtk {
namespace {

// Inside the window below, which the test client puts at 10,10 with 200 x 100.
constexpr PhysicalPosition kTarget{40, 30};

struct Seen {
  std::optional<PhysicalPosition> root_position;
  std::optional<fixtures::X11WindowFacts> facts;
  bool stacked_above_below = false;
  bool click_reached_below = false;
  bool screen_can_blend = false;
};

struct Probe {
  App* app;
  fixtures::X11TestClient* x11;
  unsigned long below;
  Seen* seen;
  bool placed = false;
};

PhysicalPosition root_position_of(Display* display, unsigned long window) {
  int x = 0, y = 0;
  ::Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return {x, y};
}

// Whether upper comes after lower among the root's children, bottom to top.
bool stacked_above(Display* display, unsigned long upper, unsigned long lower) {
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
  std::optional<unsigned int> upper_at, lower_at;
  for (unsigned int i = 0; i < count; ++i) {
    if (children[i] == upper) upper_at = i;
    if (children[i] == lower) lower_at = i;
  }
  if (children) XFree(children);
  return upper_at && lower_at && *upper_at > *lower_at;
}

// A 32-bit true-colour visual is what a see-through window is drawn with.
bool screen_can_blend(Display* display) {
  XVisualInfo info;
  return XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &info) != 0;
}

bool click_reaches(fixtures::X11TestClient& x11, unsigned long window, PhysicalPosition at) {
  Display* display = x11.display();
  XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask | ButtonPressMask);
  XSync(display, False);
  auto clicked = fixtures::run_program(
      {"xdotool", "mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"},
      {{"DISPLAY", DisplayString(display)}});
  if (!clicked || *clicked != 0) return false;
  return fixtures::eventually([&] {
    XEvent event;
    return XCheckWindowEvent(display, window, ButtonPressMask, &event) == True;
  }, fixtures::slow::kDesktop);
}

gboolean probe_once(gpointer data) {
  auto& probe = *static_cast<Probe*>(data);
  auto tooltip = probe.app->get_window("tooltip");
  if (!tooltip) return G_SOURCE_CONTINUE;
  if (!probe.placed) {
    probe.placed = tooltip->show().has_value() && tooltip->set_position(kTarget).has_value();
    return G_SOURCE_CONTINUE;
  }
  Display* display = probe.x11->display();
  auto xid = probe.x11->find_window(static_cast<std::uint32_t>(getpid()), "Tooltip");
  if (!xid) return G_SOURCE_CONTINUE;
  probe.seen->facts = fixtures::x11_window_facts(display, *xid);
  if (!probe.seen->facts || !probe.seen->facts->viewable) return G_SOURCE_CONTINUE;
  probe.seen->root_position = root_position_of(display, *xid);
  if (probe.seen->root_position->x != kTarget.x || probe.seen->root_position->y != kTarget.y) return G_SOURCE_CONTINUE;
  probe.seen->screen_can_blend = screen_can_blend(display);
  probe.seen->stacked_above_below = stacked_above(display, *xid, probe.below);
  probe.seen->click_reached_below = click_reaches(*probe.x11, probe.below, {kTarget.x + 20, kTarget.y + 20});
  probe.app->request_exit(0);
  return G_SOURCE_REMOVE;
}

TEST(TooltipWindowTest, SitsAtItsRootPositionAboveOtherWindowsAndLetsClicksThrough) {
  const auto& display = fixtures::gtk_test_display();
  ASSERT_FALSE(display.empty()) << "no Xvfb or session bus";
  fixtures::X11TestClient x11(display);
  const auto below = x11.create_window({.net_wm_name = "The window below the tooltip"});

  Seen seen;
  guint probe_source = 0;
  guint limit_source = 0;
  auto built = GtkApp::Builder()
                   .setup([&](const AppHandle& app) -> Expected<void, std::string> {
                     shell::setup::create_tooltip_window(*app);
                     probe_source = g_timeout_add_full(G_PRIORITY_DEFAULT, 100, probe_once,
                                                       new Probe{app.get(), &x11, below, &seen},
                                                       [](gpointer probe) { delete static_cast<Probe*>(probe); });
                     limit_source = fixtures::end_run_after(*app, 60, 2);
                     return {};
                   })
                   .build(app_context::generate_context());
  ASSERT_TRUE(built) << built.error();
  const int code = (*built)->run_loop([](App&, RunEvent&) {});
  if (code != 0) g_source_remove(probe_source);
  if (code != 2) g_source_remove(limit_source);

  ASSERT_TRUE(seen.facts) << "no tooltip window reached the display";
  ASSERT_TRUE(seen.root_position) << "the tooltip never showed";
  EXPECT_EQ(seen.root_position->x, kTarget.x);
  EXPECT_EQ(seen.root_position->y, kTarget.y);
  ASSERT_EQ(code, 0);
  EXPECT_TRUE(seen.facts->above);
  EXPECT_TRUE(seen.facts->skip_taskbar);
  EXPECT_TRUE(seen.facts->takes_no_input);
  if (seen.screen_can_blend) {
    EXPECT_EQ(seen.facts->depth, 32);
  }
  EXPECT_TRUE(seen.stacked_above_below);
  EXPECT_TRUE(seen.click_reached_below);
}

}  // namespace
}  // namespace velloran::framework::gtk
