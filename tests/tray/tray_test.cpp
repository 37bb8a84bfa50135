#include <gtest/gtest.h>

#include "coordinator/hotkey_runtime_ready.h"
#include "icons/embedded_icons.h"
#include "entry/lib.h"
#include "held_lock.h"
#include "root/quit_requested.h"
#include "tray/deferred_settings.h"
#include "tray_fixture.h"

namespace velloran::testing {
namespace {

using framework::TrayMenuItem;
using log::Level;
using namespace shell::tray;

class TrayTest : public TrayFixture {};

TEST_F(TrayTest, SetupBuildsTheMenuAndStoresTrayAndQuitFlag) {
  set_up_tray();
  const std::vector<framework::TrayMenuEntry> expected{
      TrayMenuItem{"settings", "Settings"}, TrayMenuItem{"history", "History"},
      TrayMenuItem{"copy_last_transcription", "Copy Last Transcription"}, framework::TrayMenuSeparator{},
      TrayMenuItem{"quit", "Quit"}};
  EXPECT_EQ(tray().menu(), expected);
  EXPECT_EQ(tray().tooltip(), "Velloran");
  EXPECT_EQ(app_->state<framework::Tray>(), app_->get_tray("main"));
  EXPECT_EQ(app_->state<std::atomic<bool>>().get(), &shell::quit_requested());
  EXPECT_EQ(themed_icons_, std::vector<bool>{false});
  EXPECT_TRUE(logs_->contains(Level::Info, "System tray created successfully and stored in managed state"));
}

TEST_F(TrayTest, SetupFailuresAreReturned) {
  app_->fail("decode_icon", "bad image");
  auto decoded = setup_tray(app_, environment());
  EXPECT_EQ(decoded, std::unexpected(std::string("Failed to load tray icon: bad image")));
  app_->clear_failure("decode_icon");
  app_->fail("create_tray", "no notification area");
  EXPECT_EQ(setup_tray(app_, environment()), std::unexpected(std::string("no notification area")));
  EXPECT_EQ(app_->get_tray("main"), nullptr);
}

// A stop holds the coordinator lock for the whole recognition: the click, on the main thread,
// must not wait for it; the task that asks does, and the window opens on the main thread.
TEST_F(TrayTest, SettingsOpensWithoutASleepWhenTheHotkeyIsReadyAndTheClickDoesNotWaitForTheLock) {
  manage_coordinator();
  set_up_tray();
  shell::coordinator::hotkey_runtime_ready() = true;
  {
    fixtures::HeldLock held(*coordinator_);
    tray().click("settings");
    EXPECT_TRUE(held.let_go()) << "the click waited for the coordinator lock";
  }
  EXPECT_TRUE(opened_tabs_.empty());
  run_tasks_but_watcher();
  shell::coordinator::hotkey_runtime_ready() = false;
  EXPECT_EQ(opened_tabs_, std::vector<std::optional<std::string>>{std::nullopt});
  EXPECT_EQ(clock_.sleeps, 0);
}

TEST_F(TrayTest, HistoryWaitsForTheHotkeyAndOpensItsTabOnceReady) {
  manage_coordinator();
  set_up_tray();
  shell::coordinator::hotkey_runtime_ready() = false;
  tray().click("history");
  EXPECT_TRUE(opened_tabs_.empty());
  clock_.on_sleep = [](int sleeps) {
    if (sleeps == 3) shell::coordinator::hotkey_runtime_ready() = true;
  };
  run_tasks_but_watcher();
  EXPECT_TRUE(logs_->contains(
      Level::Info,
      "Hotkey runtime is not ready yet (startup/hook/binding); deferring Settings open request (tab=Some(\"history\"))"));
  shell::coordinator::hotkey_runtime_ready() = false;
  EXPECT_EQ(opened_tabs_, std::vector<std::optional<std::string>>{"history"});
  EXPECT_EQ(clock_.sleeps, 3);
  EXPECT_EQ(clock_.slept_ms, 360);
}

TEST_F(TrayTest, SettingsOpensAnywayAfterFiftyChecks) {
  // Without a coordinator the runtime never reads as ready.
  set_up_tray();
  shell::coordinator::hotkey_runtime_ready() = true;
  tray().click("settings");
  run_tasks_but_watcher();
  shell::coordinator::hotkey_runtime_ready() = false;
  EXPECT_EQ(clock_.sleeps, 50);
  EXPECT_EQ(opened_tabs_, std::vector<std::optional<std::string>>{std::nullopt});
  EXPECT_TRUE(logs_->contains(Level::Warn,
                              "Timed out waiting for hotkey readiness; opening settings window anyway (tab=None)"));
}

// The application's end stops the tasks that wait on the clock: the opening gives up and the
// watcher ends.
TEST_F(TrayTest, TheApplicationsEndStopsTheWaitingOpeningAndTheWatcher) {
  // Without a coordinator the runtime never reads as ready.
  set_up_tray();
  tray().click("settings");
  auto tasks = app_->take_tasks();
  ASSERT_EQ(tasks.size(), 2u) << "the theme watcher and the waiting opening";
  clock_.on_sleep = [this](int sleeps) {
    if (sleeps == 2) app_->stop_tasks();
    // A watcher that missed the stop still ends, with the application.
    if (sleeps == shell::tray::kHotkeyReadyChecks + 10) app_.reset();
  };
  tasks[1]();
  tasks[1] = nullptr;
  app_->run_pending();
  EXPECT_EQ(clock_.sleeps, 2) << "the opening slept past the stop";
  EXPECT_TRUE(opened_tabs_.empty());
  tasks[0]();
  EXPECT_EQ(clock_.sleeps, 2) << "the watcher slept past the stop";
  if (!app_) app_ = std::make_shared<fixtures::ShellFakeApp>();
}

TEST_F(TrayTest, CopyLastTranscriptionWithEmptyHistoryLeavesTheClipboard) {
  set_up_tray();
  clipboard_->set_text("before");
  tray().click("copy_last_transcription");
  EXPECT_EQ(clipboard_->read_text(), "before");
  EXPECT_TRUE(logs_->contains(Level::Error, "Failed to copy last transcription: No transcription history entries found"));
}

TEST_F(TrayTest, CopyLastTranscriptionCopiesTheNewestRow) {
  set_up_tray();
  add_history_row("older words");
  add_history_row("größte Neuigkeit");
  tray().click("copy_last_transcription");
  EXPECT_EQ(clipboard_->read_text(), "größte Neuigkeit");
  EXPECT_TRUE(logs_->contains(Level::Info, "Copied most recent transcription to clipboard (18 chars)"));
}

TEST_F(TrayTest, CopyLastTranscriptionReportsAClipboardWithoutDesktop) {
  auto without_clipboard = environment();
  without_clipboard.clipboard = nullptr;
  ASSERT_TRUE(setup_tray(app_, without_clipboard));
  add_history_row("words");
  tray().click("copy_last_transcription");
  EXPECT_EQ(logs_->messages(Level::Error, kLogTarget).size(), 1u);
  EXPECT_TRUE(logs_->messages(Level::Error, kLogTarget).front().starts_with(
      "Failed to copy last transcription: Failed to write clipboard: "));
}

TEST_F(TrayTest, QuitSetsTheFlagAndExitsWithZero) {
  set_up_tray();
  app_->set_run_event_handler(shell::entry::run_event_handler());
  shell::quit_requested() = false;
  tray().click("quit");
  EXPECT_TRUE(shell::quit_requested());
  EXPECT_EQ(app_->exit_code(), 0);
  shell::quit_requested() = false;
}

TEST_F(TrayTest, AnUnknownItemIsOnlyLogged) {
  set_up_tray();
  tray().click("bogus");
  EXPECT_TRUE(logs_->contains(Level::Info, "Unknown menu item clicked: bogus"));
  EXPECT_TRUE(opened_tabs_.empty());
  EXPECT_EQ(app_->exit_code(), std::nullopt);
}

TEST_F(TrayTest, AStoredUpdateShowsItsVersionAndMarkUntilCleared) {
  set_up_tray();
  stored_update_ = "1.2.3";
  refresh_tray_state(app_);
  EXPECT_EQ(tray().tooltip(), "Update available: 1.2.3");
  EXPECT_EQ(tray().icon_changes(), 2);
  stored_update_.reset();
  refresh_tray_state(app_);
  EXPECT_EQ(tray().tooltip(), "Velloran");
  EXPECT_EQ(tray().icon_changes(), 3);
}

TEST_F(TrayTest, TheIconFollowsStateAndTheme) {
  struct Row {
    TrayState state;
    bool dark;
    std::string_view file;
  };
  const Row rows[] = {{Normal{}, false, "window-light.ico"},
                      {Normal{}, true, "window-dark.ico"},
                      {UpdateAvailable{"2.0.0"}, false, "tray-light-update.ico"},
                      {UpdateAvailable{"2.0.0"}, true, "tray-dark-update.ico"}};
  for (const auto& row : rows) {
    EXPECT_EQ(tray_icon_file(row.state, row.dark), row.file);
    EXPECT_TRUE(shell::embedded_icon(row.file)) << row.file;
  }
}

TEST_F(TrayTest, FailuresAfterSetupAreLoggedAndKeepTheTray) {
  set_up_tray();
  update_read_failure_ = "state file unreadable";
  tray().fail("set_tooltip", "host gone");
  refresh_tray_state(app_);
  EXPECT_TRUE(logs_->contains(Level::Warn, "Failed to read update state while deriving tray state: state file unreadable"));
  EXPECT_TRUE(logs_->contains(Level::Warn, "Failed to apply Windows tray state: host gone"));
  EXPECT_EQ(tray().tooltip(), "Velloran");
}

TEST_F(TrayTest, WithoutTheTrayApplyingFails) {
  EXPECT_EQ(apply_tray_state(app_, Normal{}), std::unexpected(std::string("Main tray icon was not found")));
}

TEST_F(TrayTest, AThemeSwitchIsAppliedWithinOneStep) {
  set_up_tray();
  bool remembered = false;
  theme_watch_step(app_, remembered);
  EXPECT_EQ(tray().icon_changes(), 1) << "no change, no work";
  dark_ = true;
  theme_watch_step(app_, remembered);
  EXPECT_TRUE(remembered);
  EXPECT_EQ(tray().icon_changes(), 2);
  EXPECT_EQ(themed_icons_, (std::vector<bool>{false, true}));
  EXPECT_TRUE(logs_->contains(Level::Info, "System theme changed (Dark: false -> true). Updating tray icon."));
}

TEST_F(TrayTest, WhereTheDesktopSaysWhenTheThemeChangesNothingPolls) {
  app_->give_theme_notices(true);
  set_up_tray();
  EXPECT_TRUE(app_->take_tasks().empty()) << "a watcher looks for itself beside the notices";
  EXPECT_EQ(app_->followed_theme_files(), std::vector<std::filesystem::path>{dir_.path() / "settings.ini"});
  app_->notify_theme_change();
  EXPECT_EQ(tray().icon_changes(), 1) << "a notice without a change changes nothing";
  dark_ = true;
  app_->notify_theme_change();
  EXPECT_EQ(tray().icon_changes(), 2);
  EXPECT_EQ(themed_icons_, (std::vector<bool>{false, true}));
  EXPECT_TRUE(logs_->contains(Level::Info, "System theme changed (Dark: false -> true). Updating tray icon."));
  EXPECT_EQ(clock_.sleeps, 0);
}

TEST_F(TrayTest, TheDesktopsColourSchemeWinsOverTheThemeSetting) {
  app_->give_theme_notices(true);
  app_->set_desktop_prefers_dark(true);
  set_up_tray();
  EXPECT_EQ(themed_icons_, std::vector<bool>{true});
  dark_ = true;
  app_->set_desktop_prefers_dark(false);
  app_->notify_theme_change();
  EXPECT_EQ(themed_icons_, (std::vector<bool>{true, false}));
  EXPECT_TRUE(logs_->contains(Level::Info, "System theme changed (Dark: true -> false). Updating tray icon."));
  app_->set_desktop_prefers_dark(std::nullopt);
  app_->notify_theme_change();
  EXPECT_EQ(themed_icons_, (std::vector<bool>{true, false, true})) << "no preference: the theme setting";
}

TEST_F(TrayTest, TheWatcherSleepsTwoSecondsBetweenLooksAndEndsWithTheApplication) {
  set_up_tray();
  auto tasks = app_->take_tasks();
  ASSERT_EQ(tasks.size(), 1u);
  clock_.on_sleep = [this](int sleeps) {
    if (sleeps == 2) dark_ = true;
    if (sleeps == 3) app_.reset();
  };
  std::weak_ptr<framework::FakeApp> weak = app_;
  auto tray_kept = weak.lock()->tray("main");
  tasks.front()();
  EXPECT_EQ(clock_.slept_ms, 6000);
  EXPECT_EQ(tray_kept->icon_changes(), 2);
  app_ = std::make_shared<fixtures::ShellFakeApp>();
}

}  // namespace
}  // namespace velloran::testing
