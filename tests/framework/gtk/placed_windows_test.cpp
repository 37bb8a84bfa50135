// The overlay and the tooltip on a desktop with a window manager: they sit where the program
// puts them, wear no frame, are listed nowhere, and the user's window keeps the keyboard.

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "eventually.h"
#include "gtk_test_display.h"
#include "managed_desktop_probe.h"
#include "shell_beside.h"
#include "window_manager.h"
#include "x11_test_client.h"
#include "x11_window_facts.h"

namespace velloran::framework::gtk {
namespace {

using fixtures::RootPosition;

struct Placed {
  std::string title;
  std::optional<unsigned long> xid{};
  RootPosition position{};
  bool unframed = false;
  bool unmanaged = false;
  bool listed = false;
};

// The overlay has no position of its own: it goes where an unplaced window would, the corner of
// the work area, never under a panel that reserves the screen's top edge.
constexpr PhysicalPosition kTooltipAt{300, 200};

class PlacedWindowsTest : public ::testing::TestWithParam<int> {};

TEST_P(PlacedWindowsTest, OverlayAndTooltipSitWhereTheProgramPutsThemUnderAWindowManager) {
  const int panel_height = GetParam();
  const auto& display = fixtures::gtk_test_display();
  ASSERT_FALSE(display.empty()) << "no Xvfb or session bus";
  fixtures::WindowManager manager(display);
  ASSERT_TRUE(manager.running()) << manager.error();
  fixtures::X11TestClient x11(display);
  auto* d = x11.display();
  const RootPosition overlay_at{0, panel_height};
  if (panel_height > 0) {
    x11.create_dock({.top = panel_height});
    ASSERT_TRUE(fixtures::eventually([&] { return fixtures::work_area_origin(d) == overlay_at; },
                                     fixtures::slow::kDesktop))
        << "the manager did not take the panel out of the work area";
  }
  const auto users = x11.create_window({.net_wm_name = "The user's window"});
  ASSERT_TRUE(fixtures::activate(d, users)) << "the manager did not focus the user's window";

  std::array<Placed, 2> placed{Placed{.title = "Overlay"}, Placed{.title = "Tooltip"}};
  unsigned long focus_after = 0;
  bool all_viewable = false;
  run_shell_beside(
      [&](App& app) {
        auto overlay = app.get_window("overlay");
        auto tooltip = app.get_window("tooltip");
        if (overlay && tooltip) {
          (void)overlay->show();
          (void)tooltip->set_position(kTooltipAt);
          (void)tooltip->show();
          all_viewable = fixtures::eventually(
              [&] {
                for (auto& window : placed) {
                  window.xid = fixtures::find_program_window(d, static_cast<std::uint32_t>(getpid()),
                                                             window.title);
                  auto facts = window.xid ? fixtures::x11_window_facts(d, *window.xid) : std::nullopt;
                  if (!facts || !facts->viewable) return false;
                }
                return true;
              },
              fixtures::slow::kWebEngine);
          // Whatever the manager would do on a map, it has done by now.
          (void)fixtures::window_manager_caught_up(d);
          for (auto& window : placed) {
            if (!window.xid) continue;
            window.position = fixtures::root_position(d, *window.xid);
            window.unframed = fixtures::child_of_root(d, *window.xid);
            window.unmanaged = fixtures::override_redirect(d, *window.xid);
            window.listed = fixtures::listed_by_manager(d, *window.xid);
          }
          focus_after = fixtures::x11_input_focus(d);
        }
      },
      90);
  ASSERT_TRUE(all_viewable) << "the overlay and the tooltip did not both show";

  EXPECT_EQ(placed[0].position, overlay_at);
  EXPECT_EQ(placed[1].position, (RootPosition{kTooltipAt.x, kTooltipAt.y}));
  for (const auto& window : placed) {
    SCOPED_TRACE(window.title);
    EXPECT_TRUE(window.unframed) << "the manager framed it";
    EXPECT_TRUE(window.unmanaged);
    EXPECT_FALSE(window.listed) << "a taskbar would show it";
  }
  EXPECT_EQ(focus_after, users) << "the keyboard left the user's window";
}

INSTANTIATE_TEST_SUITE_P(Panels, PlacedWindowsTest, ::testing::Values(0, 32),
                         [](const auto& info) { return info.param ? "UnderATopPanel" : "BareScreen"; });

}  // namespace
}  // namespace velloran::framework::gtk
