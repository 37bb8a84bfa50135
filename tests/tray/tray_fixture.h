#pragma once
// The tray on the fake application: a theme the test switches, the sim clipboard, the real
// history database in a temporary data folder, a coordinator whose input hooks run on the sim
// keyboard, and the window-policy calls recorded.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "bus/event_bus.h"
#include "coordinator/coordinator_state.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "shell_fake_app.h"
#include "os/sim/sim_clipboard.h"
#include "os/sim/sim_keyboard_hook.h"
#include "support/clock.h"
#include "support/log.h"
#include "temp_dir.h"
#include "tray/tray.h"

namespace velloran::testing {

// Calls the step each time a sleep is asked for, and counts them.
class SteppingClock final : public support::Clock {
 public:
  std::chrono::steady_clock::time_point steady_now() const override { return manual_.steady_now(); }
  std::chrono::system_clock::time_point system_now() const override { return manual_.system_now(); }
  void sleep_for(std::chrono::nanoseconds duration) override;

  std::function<void(int sleeps)> on_sleep;
  std::atomic<int> sleeps{0};
  std::atomic<std::int64_t> slept_ms{0};

 private:
  fixtures::ManualClock manual_;
};

class TrayFixture : public ::testing::Test {
 protected:
  TrayFixture();
  ~TrayFixture() override;

  shell::tray::TrayEnvironment environment();
  void set_up_tray();
  // A coordinator whose hook runs with a main hotkey; the ready flag is the test's.
  void manage_coordinator();
  void add_history_row(const std::string& text);
  framework::FakeTray& tray() { return *app_->tray(shell::tray::kMainTrayId); }
  // Runs the tasks spawned so far except the theme watcher, which never ends, then the
  // main-thread work they queued.
  void run_tasks_but_watcher();

  fixtures::TempDir dir_{"tray"};
  fixtures::ScopedLogCapture logs_;
  std::shared_ptr<framework::FakeApp> app_ = std::make_shared<fixtures::ShellFakeApp>();
  SteppingClock clock_;
  std::atomic<bool> dark_{false};
  fixtures::ManualClock clipboard_clock_;
  std::shared_ptr<os::sim::SimClipboard> clipboard_ = std::make_shared<os::sim::SimClipboard>(clipboard_clock_);
  std::optional<std::string> stored_update_;
  std::optional<std::string> update_read_failure_;
  std::vector<std::optional<std::string>> opened_tabs_;
  std::vector<bool> themed_icons_;
  std::shared_ptr<os::sim::SimKeyboardHook> keyboard_ = std::make_shared<os::sim::SimKeyboardHook>();
  std::shared_ptr<bus::EventBus> bus_ = std::make_shared<bus::EventBus>();
  std::shared_ptr<shell::coordinator::CoordinatorState> coordinator_;
};

}  // namespace velloran::testing
