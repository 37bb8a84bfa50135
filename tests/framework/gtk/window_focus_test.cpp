// Two windows' pages on a real display, the focus moved between them: each page hears its own
// window's changes only, and asking its window agrees with what it heard.

#include <glib.h>
#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "compressed_asset.h"
#include "framework/gtk/gtk_app.h"
#include "gtk_test_display.h"
#include "run_limit.h"
#include "support/expected.h"

namespace velloran::framework::gtk {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kPage = R"(<!doctype html>
<html><head><meta charset="UTF-8"><script src="/focus.js"></script></head><body></body></html>
)";

constexpr std::string_view kScript = R"(
const bridge = window.__VELLORAN__;
window.addEventListener('load', async () => {
  await bridge.listen('window-focus-changed', async (event) => {
    const asked = await bridge.invoke('plugin:window|is_focused', {});
    await bridge.invoke('heard', { focused: event.payload, asked });
  });
  await bridge.invoke('ready', {});
});
)";

struct FocusPages {
  std::array<std::vector<std::uint8_t>, 2> streams{fixtures::compressed_asset(kPage),
                                                   fixtures::compressed_asset(kScript)};
  std::array<AssetEntry, 2> entries{AssetEntry{"/index.html", "text/html", streams[0]},
                                    AssetEntry{"/focus.js", "text/javascript", streams[1]}};
};

AppContext focus_context() {
  auto pages = std::make_shared<FocusPages>();
  AppContext context;
  context.config.content_security_policy = "default-src 'self'";
  // Side by side, so neither covers the other.
  context.config.windows = {WindowOptions{.label = "settings", .title = "Settings", .inner_size = {300, 200}},
                            WindowOptions{.label = "overlay", .title = "Overlay", .inner_size = {300, 200}}};
  context.assets = AssetTable(pages->entries, {}, {}, pages);
  context.grants.allow({"plugin:event|listen", "plugin:window|is_focused"}, {"settings", "overlay"});
  return context;
}

// What the pages told, by window.
struct Heard {
  std::mutex mutex;
  std::condition_variable changed;
  int ready = 0;
  std::map<std::string, std::vector<Json>> by_window;

  template <typename Pred>
  bool wait(Pred pred) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 30s, [&] { return pred(); });
  }
  // The last change the window's page heard, null before any.
  Json last(const std::string& label) {
    auto& heard = by_window[label];
    return heard.empty() ? Json() : heard.back();
  }
  bool last_is(const std::string& label, bool focused) {
    const Json told = last(label);
    return told.is_object() && told.value("focused", !focused) == focused;
  }
};

TEST(GtkWindowFocusTest, EachPageHearsItsOwnWindowsFocusAndItsWindowAgrees) {
  ASSERT_FALSE(fixtures::gtk_test_display().empty()) << "no Xvfb or session bus";
  Heard heard;
  std::thread worker;
  std::weak_ptr<GtkApp> weak;
  Json settings_after, overlay_after;
  auto built =
      GtkApp::Builder()
          .command("heard",
                   [&](const Json& args, const std::shared_ptr<Window>& window) -> Answer {
                     std::lock_guard lock(heard.mutex);
                     heard.by_window[window->label()].push_back(args);
                     heard.changed.notify_all();
                     return nullptr;
                   })
          .command("ready",
                   [&](const Json&, const std::shared_ptr<Window>&) -> Answer {
                     std::lock_guard lock(heard.mutex);
                     if (++heard.ready < 2) return nullptr;
                     worker = std::thread([&] {
                       auto app = weak.lock();
                       auto settings = app->get_window("settings");
                       auto overlay = app->get_window("overlay");
                       (void)overlay->set_position({400, 0});
                       (void)settings->set_focus();
                       heard.wait([&] { return heard.last_is("settings", true); });
                       (void)overlay->set_focus();
                       heard.wait([&] { return heard.last_is("settings", false) && heard.last_is("overlay", true); });
                       settings_after = Json(settings->is_focused().value_or(true));
                       overlay_after = Json(overlay->is_focused().value_or(false));
                       app->request_exit(0);
                     });
                     return nullptr;
                   })
          .setup([](const AppHandle& app) -> Expected<void, std::string> {
            fixtures::end_run_after(*app, 90, 2);
            return {};
          })
          .build(focus_context());
  ASSERT_TRUE(built) << built.error();
  weak = *built;
  int code = (*built)->run_loop([](App&, RunEvent&) {});
  if (worker.joinable()) worker.join();
  ASSERT_EQ(code, 0) << "the pages did not report in time";

  std::lock_guard lock(heard.mutex);
  // The settings page heard its window gain the focus and lose it to the overlay; had the
  // overlay's gain reached it too, its last word would be true.
  EXPECT_EQ(heard.last("settings"), (Json{{"focused", false}, {"asked", false}}));
  EXPECT_EQ(heard.last("overlay"), (Json{{"focused", true}, {"asked", true}}));
  EXPECT_EQ(settings_after, false);
  EXPECT_EQ(overlay_after, true);
}

}  // namespace
}  // namespace velloran::framework::gtk
