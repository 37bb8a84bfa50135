// A settings change made by a page travels the real bridge: the page's call, the program's
// command handler, the coordinator, settings.json and the "settings-changed" event back.

#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "compressed_asset.h"
#include "commands/dispatch.h"
#include "coordinator/coordinator_state.h"
#include "core/coordinator/app_state.h"
#include "core/coordinator/coordinator.h"
#include "framework/gtk/gtk_app.h"
#include "os/sim/sim_audio_host.h"
#include "os/sim/sim_desktop.h"
#include "gtk_test_display.h"
#include "process_slots.h"
#include "run_limit.h"
#include "settings/paths.h"
#include "support/expected.h"
#include "temp_dir.h"
#include "test_coordinator_environment.h"

namespace velloran::commands {
namespace {

using framework::Json;

constexpr std::string_view kPage = R"(<!doctype html>
<html><head><meta charset="UTF-8"><script src="/test.js"></script></head><body></body></html>
)";

constexpr std::string_view kScript = R"(
const bridge = window.__VELLORAN__;
window.addEventListener('load', async () => {
  const seen = {};
  let changed;
  const arrived = new Promise((resolve) => { changed = resolve; });
  await bridge.listen('settings-changed', (e) => changed(e.payload));
  try {
    seen.answer = await bridge.invoke('update_setting', { key: 'check_updates', value: false });
    seen.event = await arrived;
  } catch (e) { seen.error = String(e); }
  await bridge.invoke('report', seen);
});
)";

struct TestPages {
  std::array<std::vector<std::uint8_t>, 2> streams{fixtures::compressed_asset(kPage),
                                                   fixtures::compressed_asset(kScript)};
  std::array<framework::AssetEntry, 2> entries{framework::AssetEntry{"/index.html", "text/html", streams[0]},
                                               framework::AssetEntry{"/test.js", "text/javascript", streams[1]}};
};

framework::AppContext test_context() {
  auto pages = std::make_shared<TestPages>();
  framework::AppContext context;
  context.config.content_security_policy = "default-src 'self'";
  context.config.windows = {framework::WindowOptions{.label = "settings", .url = "/", .title = "Test"}};
  context.assets = framework::AssetTable(pages->entries, {}, {}, pages);
  context.grants.allow({"plugin:event|listen", "plugin:event|unlisten"}, {"settings"});
  return context;
}

TEST(PageUpdateSettingTest, APageChangeIsStoredAndAnnouncedToThePage) {
  ASSERT_FALSE(fixtures::gtk_test_display().empty()) << "no Xvfb or session bus";

  fixtures::TempDir dir("page-settings");
  fixtures::forget_data_folder();
  os::sim::SimDesktop desktop;
  desktop.environment().set(std::string(settings::kAppDataDirVariable), dir.path().string());
  auto environment = fixtures::test_coordinator_environment(dir.path(), support::SystemClock::instance());
  environment.settings_store = core::coordinator::SettingsStore::settings_file(desktop.facilities());
  auto bus = std::make_shared<bus::EventBus>();
  auto coordinator = core::coordinator::ApplicationCoordinator::create({}, bus, std::move(environment));
  ASSERT_TRUE(coordinator.has_value());
  auto state = std::make_shared<shell::coordinator::CoordinatorState>(std::move(*coordinator));

  auto services = std::make_shared<CommandServices>();
  services->facilities = desktop.facilities();
  services->clock = &support::SystemClock::instance();
  services->audio_host = std::make_shared<os::sim::SimAudioHost>();
  services->app_data_dir = [&]() -> AppResult<std::filesystem::path> { return dir.path(); };
  services->startup_entry.is_enabled = []() -> Expected<bool, std::string> { return false; };

  Json report;
  std::weak_ptr<framework::gtk::GtkApp> weak;
  framework::InvokeHandler handler;
  auto built = framework::gtk::GtkApp::Builder()
                   .invoke_handler([&](framework::Invocation& call) { return handler(call); })
                   .command("report",
                            [&](const Json& args, const std::shared_ptr<framework::Window>&) -> framework::Answer {
                              report = args;
                              weak.lock()->request_exit(0);
                              return nullptr;
                            })
                   .setup([&](const framework::AppHandle& app) -> Expected<void, std::string> {
                     app->manage(state);
                     app->manage(bus);
                     // The page reports within this limit or the run ends with 2.
                     fixtures::end_run_after(*app, 90, 2);
                     return {};
                   })
                   .build(test_context());
  ASSERT_TRUE(built) << built.error();
  weak = *built;
  handler = make_invoke_handler(*built, services);
  int code = (*built)->run_loop([](framework::App&, framework::RunEvent&) {});
  ASSERT_EQ(code, 0) << "the page did not report in time";

  EXPECT_FALSE(report.contains("error")) << report.dump();
  EXPECT_EQ(report["event"]["check_updates"], false) << report.dump();
  std::ifstream file(dir.path() / settings::kSettingsFileName);
  ASSERT_TRUE(file.good());
  Json stored = Json::parse(file);
  EXPECT_EQ(stored["check_updates"], false);
  fixtures::forget_data_folder();
}

}  // namespace
}  // namespace velloran::commands
