// The tray icon shows wherever a tray can show it: on a StatusNotifier host, and in the XEmbed
// tray of a panel when a watcher runs that no host reads (a desktop daemon beside an
// XEmbed-only panel), following hosts that come and go.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

#include "app_context/generate_context.h"
#include "framework/gtk/gtk_app.h"
#include "gtk_test_display.h"
#include "single_instance/icon_folder.h"
#include "run_limit.h"
#include "status_notifier_watcher.h"
#include "xembed_tray_host.h"

namespace velloran::framework::gtk {
namespace {

using namespace std::chrono_literals;

enum class Watcher { None, WithoutHost, WithHost };

struct TrayHostCase {
  const char* name;
  Watcher watcher;
  bool docked_in_xembed_tray;
  friend std::ostream& operator<<(std::ostream& out, const TrayHostCase& c) { return out << c.name; }
};

TrayOptions small_tray() {
  Image icon{.width = 16, .height = 16, .rgba = std::vector<std::uint8_t>(16 * 16 * 4, 0xff)};
  return {.id = "hosts", .icon = std::move(icon), .tooltip = "Tray hosts", .menu = {TrayMenuItem{"quit", "Quit"}}, .on_menu_event = {}};
}

// Runs the GTK loop with a tray while `probe` looks from another thread; the probe's verdict.
template <class Probe>
bool with_tray(Probe probe) {
  bool verdict = false;
  std::thread worker;
  auto built = GtkApp::Builder()
                   .tray_icon_folder(shell::single_instance::icon_folder)
                   .setup([&](const AppHandle& app) -> Expected<void, std::string> {
                     fixtures::end_run_after(*app, 120, 2);
                     App* shell = app.get();
                     worker = std::thread([&, shell] {
                       verdict = shell->create_tray(small_tray()).has_value() && probe();
                       shell->request_exit(0);
                     });
                     return {};
                   })
                   .build(app_context::generate_context());
  if (!built) {
    ADD_FAILURE() << built.error();
    return false;
  }
  const int code = (*built)->run_loop([](App&, RunEvent&) {});
  if (worker.joinable()) worker.join();
  EXPECT_EQ(code, 0);
  return verdict;
}

std::optional<std::unique_ptr<fixtures::StatusNotifierWatcher>> start_watcher(Watcher kind) {
  if (kind == Watcher::None) return std::unique_ptr<fixtures::StatusNotifierWatcher>();
  auto watcher = fixtures::StatusNotifierWatcher::start(std::getenv("DBUS_SESSION_BUS_ADDRESS"),
                                                        kind == Watcher::WithHost);
  if (!watcher) {
    ADD_FAILURE() << watcher.error();
    return std::nullopt;
  }
  return std::move(*watcher);
}

class TrayHostsTest : public ::testing::TestWithParam<TrayHostCase> {};

TEST_P(TrayHostsTest, TheIconDocksInTheXEmbedTrayOnlyWhereNoHostShowsItems) {
  const auto& display = fixtures::gtk_test_display();
  ASSERT_FALSE(display.empty()) << "no Xvfb or session bus";
  fixtures::XEmbedTrayHost xembed(display);
  auto watcher = start_watcher(GetParam().watcher);
  ASSERT_TRUE(watcher);
  // A host-shown icon is looked for long enough that a dock request would have come.
  const auto limit = GetParam().docked_in_xembed_tray ? 60s : 5s;
  const bool docked = with_tray([&] { return xembed.wait_for_dock(limit).has_value(); });
  EXPECT_EQ(docked, GetParam().docked_in_xembed_tray);
}

INSTANTIATE_TEST_SUITE_P(Desktops, TrayHostsTest,
                         ::testing::Values(TrayHostCase{"NoWatcher", Watcher::None, true},
                                           TrayHostCase{"WatcherWithoutHost", Watcher::WithoutHost, true},
                                           TrayHostCase{"WatcherWithHost", Watcher::WithHost, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TrayHostsFollowTest, TheIconLeavesTheXEmbedTrayWhenAHostComesAndReturnsWhenItGoes) {
  const auto& display = fixtures::gtk_test_display();
  ASSERT_FALSE(display.empty()) << "no Xvfb or session bus";
  fixtures::XEmbedTrayHost xembed(display);
  auto watcher = start_watcher(Watcher::WithoutHost);
  ASSERT_TRUE(watcher);
  std::optional<unsigned long> first, second;
  bool left = false;
  with_tray([&] {
    first = xembed.wait_for_dock(60s);
    if (!first) return false;
    (*watcher)->set_host_registered(true);
    left = xembed.wait_for_undock(*first, 60s);
    (*watcher)->set_host_registered(false);
    second = xembed.wait_for_dock(60s);
    return true;
  });
  ASSERT_TRUE(first) << "the icon never asked the XEmbed tray";
  EXPECT_TRUE(left) << "the icon stayed in the XEmbed tray beside the host";
  EXPECT_TRUE(second) << "the icon did not come back when the host went";
}

}  // namespace
}  // namespace velloran::framework::gtk
