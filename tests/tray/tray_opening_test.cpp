// Where the tray's lines go and on which thread its waiting openings reach the window.

#include <gtest/gtest.h>

#include <thread>

#include "coordinator/hotkey_runtime_ready.h"
#include "support/expected.h"
#include "tray_fixture.h"

namespace velloran::testing {
namespace {

using log::Level;

class TrayOpening : public TrayFixture {};

TEST_F(TrayOpening, SetupLinesCarryTheirModulesTargets) {
  set_up_tray();
  EXPECT_EQ(logs_->messages(Level::Info, "startup::window_policy"), std::vector<std::string>{"Setting up system tray..."});
  const auto tray_lines = logs_->messages(Level::Info, "tray");
  ASSERT_FALSE(tray_lines.empty());
  EXPECT_EQ(tray_lines.front(), "Creating system tray icon...");
  EXPECT_TRUE(logs_->messages(Level::Info, "shell::tray").empty());
}

TEST_F(TrayOpening, WaitingOpeningsReachTheWindowOnlyFromTheMainThread) {
  manage_coordinator();
  set_up_tray();
  shell::coordinator::hotkey_runtime_ready() = false;
  std::vector<std::thread::id> opened_on;
  auto environment = app_->state<shell::tray::TrayEnvironment>();
  ASSERT_TRUE(environment);
  environment->open_settings_window_with_tab = [&](const framework::AppHandle&, const std::optional<std::string>&)
      -> Expected<void, std::string> {
    opened_on.push_back(std::this_thread::get_id());
    return {};
  };
  tray().click("settings");
  tray().click("settings");
  shell::coordinator::hotkey_runtime_ready() = true;
  // The waiting tasks run on a worker, as on the task runtime.
  auto tasks = app_->take_tasks();
  ASSERT_EQ(tasks.size(), 3u) << "the theme watcher and two waiting openings";
  std::thread worker([&] {
    for (std::size_t i = 1; i < tasks.size(); ++i) tasks[i]();
  });
  worker.join();
  shell::coordinator::hotkey_runtime_ready() = false;
  EXPECT_TRUE(opened_on.empty()) << "a worker looked for the window itself";
  EXPECT_EQ(app_->run_pending(), 2u);
  EXPECT_EQ(opened_on, (std::vector<std::thread::id>{std::this_thread::get_id(), std::this_thread::get_id()}));
}

TEST_F(TrayOpening, AMainThreadThatTakesNoWorkIsLogged) {
  set_up_tray();
  app_->fail("run_on_main", "loop ended");
  shell::coordinator::hotkey_runtime_ready() = false;
  tray().click("settings");
  run_tasks_but_watcher();
  EXPECT_TRUE(opened_tabs_.empty());
  EXPECT_TRUE(logs_->contains(Level::Error, "Failed to open settings window after readiness timeout: loop ended"));
}

}  // namespace
}  // namespace velloran::testing
