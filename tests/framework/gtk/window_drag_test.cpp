// Dragging a frameless window under a window manager: a drag asked for after the button came
// up (a click) must not leave the window following the pointer; one asked for with the button
// down moves it with the pointer until the release, and no further.

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <optional>
#include <thread>

#include "app_context/generate_context.h"
#include "child_process.h"
#include "eventually.h"
#include "framework/gtk/gtk_app.h"
#include "gtk_test_display.h"
#include "managed_desktop_probe.h"
#include "run_limit.h"
#include "support/expected.h"
#include "window_manager.h"
#include "x11_test_client.h"
#include "x11_window_facts.h"

namespace velloran::framework::gtk {
namespace {

using fixtures::RootPosition;

bool xdotool(const std::string& display, std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  auto ran = fixtures::run_program(args, {{"DISPLAY", display}});
  return ran && *ran == 0;
}

bool pointer_to(const std::string& display, RootPosition at) {
  return xdotool(display, {"mousemove", "--sync", std::to_string(at.x), std::to_string(at.y)});
}

// Every request GTK has made so far has reached the server (a move handed to the manager among them).
void gtk_caught_up(App& app) {
  std::promise<void> synced;
  if (!app.run_on_main([&] {
        gdk_display_sync(gdk_display_get_default());
        synced.set_value();
      }))
    return;
  synced.get_future().wait();
}

RootPosition operator+(RootPosition a, RootPosition b) { return {a.x + b.x, a.y + b.y}; }

struct Seen {
  bool shown = false;
  bool clicked_drag_refused = false;
  RootPosition before_click{}, after_click{};
  bool held_drag_started = false;
  RootPosition before_hold{}, at_release{}, after_release{};
};

constexpr RootPosition kGrip{60, 60};
constexpr RootPosition kStep{100, 80};

void drag_both_ways(App& app, const std::string& display, _XDisplay* d, Seen& seen) {
  auto window = app.get_window("settings");
  if (!window) return;
  std::optional<unsigned long> xid;
  seen.shown = fixtures::eventually(
      [&] {
        xid = fixtures::find_program_window(d, static_cast<std::uint32_t>(getpid()), "Drag me");
        auto facts = xid ? fixtures::x11_window_facts(d, *xid) : std::nullopt;
        return facts && facts->viewable;
      },
      fixtures::slow::kWebEngine);
  if (!seen.shown || !fixtures::window_manager_caught_up(d)) return;
  const auto settle = [&] {
    gtk_caught_up(app);
    (void)fixtures::window_manager_caught_up(d);
    return fixtures::root_position(d, *xid);
  };

  // A click: press and release, and only then the page asks for the drag.
  seen.before_click = fixtures::root_position(d, *xid);
  if (!pointer_to(display, seen.before_click + kGrip) || !xdotool(display, {"click", "1"})) return;
  seen.clicked_drag_refused = !window->start_dragging().has_value();
  (void)settle();
  if (!pointer_to(display, seen.before_click + kGrip + kStep)) return;
  seen.after_click = settle();
  // Ends a move that should not have begun, so the second half starts from rest.
  (void)xdotool(display, {"click", "1"});
  (void)settle();

  seen.before_hold = fixtures::root_position(d, *xid);
  if (!pointer_to(display, seen.before_hold + kGrip) || !xdotool(display, {"mousedown", "1"})) return;
  // A page asks for the drag once the press has reached it, which is after the manager, whose
  // click binding holds the press first, has passed it on. Asked before that, the manager
  // cannot take the pointer from the window and no move begins.
  (void)settle();
  seen.held_drag_started = window->start_dragging().has_value();
  (void)settle();
  if (!pointer_to(display, seen.before_hold + kGrip + kStep)) return;
  (void)settle();
  (void)xdotool(display, {"mouseup", "1"});
  seen.at_release = settle();
  if (!pointer_to(display, seen.before_hold + kGrip + kStep + kStep)) return;
  seen.after_release = settle();
}

TEST(WindowDragTest, MovesOnlyWhileTheButtonIsDownUnderAWindowManager) {
  const auto& display = fixtures::gtk_test_display();
  ASSERT_FALSE(display.empty()) << "no Xvfb or session bus";
  fixtures::WindowManager manager(display);
  ASSERT_TRUE(manager.running()) << manager.error();
  fixtures::X11TestClient x11(display);

  Seen seen;
  std::thread worker;
  auto built = GtkApp::Builder()
                   .setup([&](const AppHandle& app) -> Expected<void, std::string> {
                     fixtures::end_run_after(*app, 120, 2);
                     auto created = app->create_window(WindowOptions{.label = "settings",
                                                                     .url = "tooltip.html",
                                                                     .title = "Drag me",
                                                                     .inner_size = {300, 200},
                                                                     .resizable = false,
                                                                     .decorations = false});
                     if (!created) return forward_error(created);
                     App* shell = app.get();
                     worker = std::thread([&, shell] {
                       drag_both_ways(*shell, display, x11.display(), seen);
                       shell->request_exit(0);
                     });
                     return {};
                   })
                   .build(app_context::generate_context());
  ASSERT_TRUE(built) << built.error();
  const int code = (*built)->run_loop([](App&, RunEvent&) {});
  if (worker.joinable()) worker.join();
  ASSERT_EQ(code, 0);
  ASSERT_TRUE(seen.shown);

  EXPECT_TRUE(seen.clicked_drag_refused);
  EXPECT_EQ(seen.after_click, seen.before_click) << "the window followed the pointer after a click";
  EXPECT_TRUE(seen.held_drag_started);
  EXPECT_EQ(seen.at_release, seen.before_hold + kStep);
  EXPECT_EQ(seen.after_release, seen.at_release) << "the window went on following after the release";
}

}  // namespace
}  // namespace velloran::framework::gtk
