#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "eventually.h"
#include "log_capture.h"
#include "manager_fixture.h"
#include "notifications.h"
#include "os/sim/sim_toast_notifier.h"
#include "os/sim/sim_synthetic_input.h"
#include "platform/windows/input_hooks_keys.h"
#include "support/log.h"
#include "input_hook_access.h"

namespace velloran::testing {
namespace {

using platform::windows::kInputHooksTarget;
using settings::RecordingMode;

constexpr auto kTarget = kInputHooksTarget;

settings::AppSettings settings_with(std::string hotkey, RecordingMode mode) {
  settings::AppSettings settings;
  settings.hotkey = std::move(hotkey);
  settings.recording_mode = mode;
  return settings;
}

class Manager : public ManagerFixture {};

TEST_F(Manager, SetMainHotkeyLogsTheParseAndKeepsTheOldOneOnFailure) {
  fixtures::ScopedLogCapture capture(log::Level::Info);
  EXPECT_TRUE(manager_->set_main_hotkey("RightCtrl"));
  EXPECT_FALSE(manager_->set_main_hotkey("Bogus"));
  EXPECT_EQ(fixtures::InputHookAccess::shared_state(*manager_).current_hotkey(), platform::windows::parse_hotkey("RightCtrl"));
  EXPECT_EQ(capture->messages(log::Level::Info, kTarget),
            (std::vector<std::string>{
                "InputHookManager: Attempting to set main hotkey to: 'RightCtrl'",
                "InputHookManager: Parsed hotkey 'RightCtrl' -> modifiers: ModifierState { ctrl: true, shift: false, "
                "alt: false, win: false }, key: Some(163), is_single_modifier: true",
                "InputHookManager: Main hotkey successfully set to 'RightCtrl'",
                "InputHookManager: Attempting to set main hotkey to: 'Bogus'",
            }));
  EXPECT_TRUE(capture->contains(log::Level::Error, "InputHookManager: Failed to parse hotkey 'Bogus'"));
  EXPECT_TRUE(manager_->set_main_hotkey("Ctrl+Shift"));
  EXPECT_TRUE(capture->contains(log::Level::Info,
                                "InputHookManager: Parsed hotkey 'Ctrl+Shift' -> modifiers: ModifierState { ctrl: true, "
                                "shift: true, alt: false, win: false }, key: None, is_single_modifier: false"));
  EXPECT_TRUE(manager_->has_main_hotkey());
}

TEST_F(Manager, InitializeSetsHotkeyModeAndEscapeSwitch) {
  fixtures::ScopedLogCapture capture(log::Level::Info);
  fixtures::InputHookAccess::shared_state(*manager_).esc_cancel = false;
  ASSERT_TRUE(manager_->initialize(settings_with("F9", RecordingMode::Toggle)));
  EXPECT_TRUE(fixtures::InputHookAccess::shared_state(*manager_).esc_cancel.load());
  EXPECT_EQ(fixtures::InputHookAccess::shared_state(*manager_).current_mode(), RecordingMode::Toggle);
  EXPECT_TRUE(capture->contains(log::Level::Info,
                                "InputHookManager: Initialized with hotkey='F9', mode=Toggle, advanced_triggers=false, "
                                "esc_cancel=true, threshold=300ms"));

  fixtures::InputHookAccess::shared_state(*manager_).esc_cancel = false;
  auto failed = manager_->initialize(settings_with("Bogus", RecordingMode::PushToTalk));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), AppError::Kind::Platform);
  EXPECT_EQ(failed.error().message(), "Platform error: Failed to set initial hotkey to 'Bogus'");
  EXPECT_TRUE(capture->contains(log::Level::Error, "InputHookManager: Failed to set initial hotkey to 'Bogus'"));
  // Nothing else changed.
  EXPECT_EQ(fixtures::InputHookAccess::shared_state(*manager_).current_mode(), RecordingMode::Toggle);
  EXPECT_FALSE(fixtures::InputHookAccess::shared_state(*manager_).esc_cancel.load());
  EXPECT_EQ(fixtures::InputHookAccess::shared_state(*manager_).current_hotkey(), platform::windows::parse_hotkey("F9"));
}

TEST_F(Manager, UpdateConfigurationKeepsTheModeWhenTheHotkeyFails) {
  fixtures::ScopedLogCapture capture(log::Level::Info);
  ASSERT_TRUE(manager_->initialize(settings_with("RightCtrl", RecordingMode::PushToTalk)));
  fixtures::InputHookAccess::shared_state(*manager_).esc_cancel = false;
  auto failed = manager_->update_configuration(settings_with("+", RecordingMode::Toggle));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "Platform error: Failed to set main hotkey to '+'");
  EXPECT_EQ(fixtures::InputHookAccess::shared_state(*manager_).current_mode(), RecordingMode::PushToTalk);

  ASSERT_TRUE(manager_->update_configuration(settings_with("Ctrl+Shift+A", RecordingMode::Toggle)));
  EXPECT_EQ(fixtures::InputHookAccess::shared_state(*manager_).current_mode(), RecordingMode::Toggle);
  EXPECT_TRUE(capture->contains(log::Level::Info, "InputHookManager: Recording mode set to Toggle"));
  EXPECT_TRUE(capture->contains(log::Level::Info,
                                "InputHookManager: Configuration updated (hotkey='Ctrl+Shift+A', mode=Toggle, "
                                "advanced_triggers=false, esc_cancel=false)"));
}

TEST_F(Manager, ResetAndClearLeaveTheCoordinatorFlagsAndTheCount) {
  auto& shared = fixtures::InputHookAccess::shared_state(*manager_);
  ASSERT_TRUE(manager_->set_main_hotkey("RightCtrl"));
  shared.main_pressed = true;
  shared.press_time_ms = 42;
  shared.hotkey_press_count = 5;
  shared.recording_active = true;
  *shared.modifier_state.lock_ignoring_poison() = {true, true, true, true};
  manager_->reset_runtime_state();
  EXPECT_FALSE(shared.main_pressed.load());
  EXPECT_EQ(shared.press_time_ms.load(), 0u);
  EXPECT_EQ(shared.current_modifiers(), platform::windows::ModifierState{});
  EXPECT_TRUE(shared.recording_active.load());

  shared.main_pressed = true;
  manager_->clear_main_hotkey();
  EXPECT_FALSE(manager_->has_main_hotkey());
  EXPECT_FALSE(shared.main_pressed.load());
  EXPECT_EQ(manager_->hotkey_press_count(), 5u);
}

TEST_F(Manager, AHotkeyTapReachesTheBusAndTheApplication) {
  ASSERT_TRUE(manager_->initialize(settings::AppSettings{}));
  ASSERT_TRUE(manager_->start_hook());
  EXPECT_TRUE(manager_->is_running());
  EXPECT_NE(manager_->hook_thread_id(), 0u);
  keyboard_->set_cursor_position(os::ScreenPoint{100, 200});

  EXPECT_EQ(keyboard_->press(0xA2), os::HookVerdict::PassOn);  // left Ctrl: not the hotkey
  EXPECT_EQ(keyboard_->release(0xA2), os::HookVerdict::PassOn);
  EXPECT_EQ(keyboard_->press(0xA3), os::HookVerdict::PassOn);
  EXPECT_EQ(keyboard_->release(0xA3), os::HookVerdict::PassOn);
  EXPECT_EQ(next_events(4), (std::vector<std::string>{"Cursor(100, 200)", "Start", "Cursor(100, 200)", "Stop"}));
  EXPECT_EQ(keyboard_->delivered().size(), 4u);
  EXPECT_EQ(manager_->hotkey_press_count(), 1u);
}

TEST_F(Manager, EscapeWhileRecordingIsSwallowedAndCancels) {
  ASSERT_TRUE(manager_->initialize(settings::AppSettings{}));
  ASSERT_TRUE(manager_->start_hook());
  EXPECT_EQ(keyboard_->press(0x1B), os::HookVerdict::PassOn);
  fixtures::InputHookAccess::shared_state(*manager_).recording_active = true;
  EXPECT_EQ(keyboard_->press(0x1B), os::HookVerdict::Swallow);
  EXPECT_EQ(keyboard_->release(0x1B), os::HookVerdict::PassOn);
  EXPECT_TRUE(fixtures::InputHookAccess::shared_state(*manager_).cancel_requested.load());
  EXPECT_EQ(next_events(1), std::vector<std::string>{"Cancelled"});
  EXPECT_EQ(keyboard_->swallowed().size(), 1u);
}

TEST_F(Manager, OwnPasteKeystrokeDoesNotStartADictation) {
  ASSERT_TRUE(manager_->initialize(settings::AppSettings{}));  // "RightCtrl", push-to-talk
  ASSERT_TRUE(manager_->start_hook());
  os::sim::SimSyntheticInput synthetic(keyboard_);
  // Ctrl+V as the paste presses it, with the processing flag already cleared by the stop.
  for (auto [vk_code, direction] : {std::pair{0x11u, os::KeyDirection::Down}, {0x56u, os::KeyDirection::Down},
                                    {0x56u, os::KeyDirection::Up}, {0x11u, os::KeyDirection::Up}})
    ASSERT_TRUE(synthetic.send_key(vk_code, direction));
  for (const auto& sent : synthetic.sent()) EXPECT_EQ(sent.verdict, os::HookVerdict::PassOn);
  EXPECT_EQ(keyboard_->delivered().size(), 4u);

  // The first events on the bus come from the user's own press that follows.
  keyboard_->press(0xA3);
  EXPECT_EQ(next_events(2), (std::vector<std::string>{"Cursor(0, 0)", "Start"}));
  EXPECT_EQ(manager_->hotkey_press_count(), 1u);
}

TEST_F(Manager, StartTwiceStopAndRestart) {
  fixtures::ScopedLogCapture capture(log::Level::Info);
  ASSERT_TRUE(manager_->initialize(settings::AppSettings{}));
  ASSERT_TRUE(manager_->start_hook());
  auto again = manager_->start_hook();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "Platform error: Input hook is already running");
  EXPECT_EQ(keyboard_->installed_hooks(), 1u);
  keyboard_->press(0xA3);
  keyboard_->release(0xA3);

  ASSERT_TRUE(manager_->stop_hook());
  EXPECT_FALSE(manager_->is_running());
  EXPECT_EQ(manager_->hook_thread_id(), 0u);
  EXPECT_EQ(keyboard_->installed_hooks(), 0u);
  EXPECT_FALSE(platform::windows::hook_slots::hook_context());
  EXPECT_EQ(std::ranges::count(capture->messages(log::Level::Info, kTarget), "Low-level keyboard hook removed"), 1);
  EXPECT_EQ(keyboard_->press(0xA3), os::HookVerdict::PassOn);  // nobody is watching now
  ASSERT_TRUE(manager_->stop_hook());                          // a second stop is harmless

  ASSERT_TRUE(manager_->start_hook());
  keyboard_->press(0xA3);
  EXPECT_EQ(manager_->hotkey_press_count(), 2u);
  EXPECT_EQ(next_events(6), (std::vector<std::string>{"Cursor(0, 0)", "Start", "Cursor(0, 0)", "Stop", "Cursor(0, 0)",
                                                      "Start"}));
}

TEST_F(Manager, RefusedInstallationFailsTheStartAndLeavesNothingBehind) {
  fixtures::ScopedLogCapture capture(log::Level::Info);
  ASSERT_TRUE(manager_->initialize(settings::AppSettings{}));
  keyboard_->refuse_installation("Access is denied.");
  auto started = manager_->start_monitoring();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().kind(), AppError::Kind::Platform);
  EXPECT_EQ(started.error().message(),
            "Platform error: Failed to start input hook: Platform error: Failed to set keyboard hook: Access is denied.");
  EXPECT_TRUE(capture->contains(log::Level::Error, "Failed to set keyboard hook: Access is denied."));
  EXPECT_TRUE(capture->contains(log::Level::Warn, "Advanced input features unavailable - falling back to standard hotkeys"));
  EXPECT_FALSE(manager_->is_running());
  EXPECT_FALSE(platform::windows::hook_slots::hook_context());

  // The manager stays usable.
  keyboard_->refuse_installation(std::nullopt);
  ASSERT_TRUE(manager_->start_monitoring());
  EXPECT_TRUE(manager_->is_running());
}

TEST_F(Manager, AStopBeforeTheLoopStartedDoesNotHang) {
  manager_ = make_manager({.startup_timeout = std::chrono::milliseconds(50)});
  keyboard_->hold_installation();
  // Lets the hook thread go on only once the stop has asked its loop to quit.
  std::thread late_install([&] {
    keyboard_->wait_for_quit_requested(std::chrono::seconds(10));
    keyboard_->release_installation();
  });
  ASSERT_TRUE(manager_->start_hook());
  EXPECT_FALSE(manager_->is_running());
  ASSERT_TRUE(manager_->stop_hook());
  late_install.join();
  EXPECT_FALSE(manager_->is_running());
  EXPECT_EQ(keyboard_->installed_hooks(), 0u);
  EXPECT_FALSE(platform::windows::hook_slots::remove_hook_handle());  // nothing was left stored
}

// A machine too loaded for the hook to come up within the startup wait: the hotkey works as soon
// as the hook does, and a hook that does not come up at all is told to the user.
TEST_F(Manager, AHookThatMissesTheStartupWaitIsTakenIntoUseOrToldToTheUser) {
  struct Case {
    const char* what;
    std::optional<std::string> refusal;
    bool released;
    std::string told;  // empty: nothing
  };
  const Case cases[] = {
      {"ready late", std::nullopt, true, ""},
      {"refused late", "Access is denied.", true,
       "The hotkey is not working (Failed to set keyboard hook: Access is denied.). Restart Velloran to try again."},
      {"never ready", std::nullopt, false,
       "The hotkey is not working (Timed out waiting for input hook readiness (150ms)). Restart Velloran to try again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto toasts = std::make_shared<os::sim::SimToastNotifier>();
    notifications::set_toast_notifier(toasts);
    keyboard_ = std::make_shared<os::sim::SimKeyboardHook>();
    manager_ = make_manager({.startup_timeout = std::chrono::milliseconds(50),
                             .late_startup_limit = std::chrono::milliseconds(100)});
    ASSERT_TRUE(manager_->initialize(settings::AppSettings{}));
    keyboard_->hold_installation();
    keyboard_->refuse_installation(c.refusal);
    // Never ready: held until the stop at the end asks the loop to quit.
    std::jthread release([&] {
      if (c.released) return;
      keyboard_->wait_for_quit_requested(std::chrono::seconds(30));
      keyboard_->release_installation();
    });
    auto started = manager_->start_monitoring();
    if (c.released) keyboard_->release_installation();
    ASSERT_TRUE(started) << started.error().message();
    if (c.told.empty()) {
      ASSERT_TRUE(fixtures::eventually([&] { return manager_->is_running(); }));
      keyboard_->press(0xA3);
      EXPECT_EQ(next_events(2), (std::vector<std::string>{"Cursor(0, 0)", "Start"}));
      EXPECT_TRUE(toasts->shown().empty());
    } else {
      ASSERT_TRUE(fixtures::eventually([&] { return !toasts->shown().empty(); }));
      const auto shown = toasts->shown();
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown.front().message, c.told);
      EXPECT_FALSE(manager_->is_running());
    }
    manager_.reset();
    release.join();
    notifications::set_toast_notifier(nullptr);
  }
}

// A hook given up after the late wait takes its threads with it.
TEST_F(Manager, AHookThatNeverComesUpLeavesNoThreadBehind) {
  auto toasts = std::make_shared<os::sim::SimToastNotifier>();
  notifications::set_toast_notifier(toasts);
  manager_ = make_manager({.startup_timeout = std::chrono::milliseconds(50),
                           .late_startup_limit = std::chrono::milliseconds(100)});
  ASSERT_TRUE(manager_->initialize(settings::AppSettings{}));
  keyboard_->hold_installation();
  // An installation that hangs until its loop is told to quit.
  std::jthread release([&] {
    keyboard_->wait_for_quit_requested(std::chrono::seconds(60));
    keyboard_->release_installation();
  });
  ASSERT_TRUE(manager_->start_monitoring());
  ASSERT_TRUE(fixtures::eventually([&] { return !toasts->shown().empty(); }));
  // The hook thread alone holds its loop: the loop is gone once that thread has ended.
  EXPECT_TRUE(fixtures::eventually([&] { return keyboard_->live_message_loops() == 0; }));
  EXPECT_FALSE(manager_->is_running());
  EXPECT_EQ(keyboard_->installed_hooks(), 0u);
  EXPECT_EQ(toasts->shown().size(), 1u);
  release.join();
  notifications::set_toast_notifier(nullptr);
}

TEST_F(Manager, APumpFailureEndsTheHookAndALaterStartWorks) {
  fixtures::ScopedLogCapture capture(log::Level::Info);
  ASSERT_TRUE(manager_->start_hook());
  keyboard_->fail_message_loops();
  ASSERT_TRUE(keyboard_->wait_for_installed_hooks(0, std::chrono::seconds(5)));
  // The ending thread itself marks the hook as gone.
  EXPECT_TRUE(fixtures::eventually([&] { return !manager_->is_running() && manager_->hook_thread_id() == 0; }));
  ASSERT_TRUE(manager_->start_hook());
  // The start joined the ended thread, whose last act is the log line.
  EXPECT_TRUE(capture->contains(log::Level::Info, "Low-level keyboard hook removed"));
  EXPECT_EQ(keyboard_->installed_hooks(), 1u);
}

TEST_F(Manager, ReconciliationEndsAPressWhoseReleaseWasLost) {
  ASSERT_TRUE(manager_->initialize(settings::AppSettings{}));
  ASSERT_TRUE(manager_->start_hook());
  keyboard_->press(0xA3);
  fixtures::InputHookAccess::shared_state(*manager_).recording_active = true;
  EXPECT_EQ(next_events(2), (std::vector<std::string>{"Cursor(0, 0)", "Start"}));
  keyboard_->set_key_state(0xA3, false);  // released, but the hook never heard of it
  EXPECT_EQ(next_events(2), (std::vector<std::string>{"Cursor(0, 0)", "Stop"}));
  EXPECT_FALSE(fixtures::InputHookAccess::shared_state(*manager_).main_pressed.load());
}

}  // namespace
}  // namespace velloran::testing
