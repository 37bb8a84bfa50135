#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../hotkey/bus_events.h"
#include "bus/event_bus.h"
#include "eventually.h"
#include "platform/windows/input_hooks.h"
#include "platform/windows/input_hooks_slots.h"
#include "os/linux/x11/x11_clipboard.h"
#include "os/linux/x11/x11_desktop_windows.h"
#include "services/smart_insert.h"
#include "typing_target.h"
#include "x11_desktop_fixture.h"
#include "process_slots.h"
#include "input_hook_access.h"

namespace velloran::testing {
namespace {

using namespace std::chrono_literals;
namespace slow = fixtures::slow;
using os::KeyDirection;

class HotkeyOnX11Test : public X11DesktopFixture {
 protected:
  void SetUp() override {
    X11DesktopFixture::SetUp();
    if (HasFatalFailure()) return;
    auto manager = platform::windows::InputHookManager::create(bus_, keyboard_, support::SystemClock::instance(), {});
    ASSERT_TRUE(manager.has_value());
    manager_ = std::move(*manager);
  }
  void TearDown() override {
    manager_.reset();
    fixtures::empty_hook_slots();
  }

  void start(std::string_view hotkey) {
    ASSERT_TRUE(manager_->set_main_hotkey(hotkey));
    auto started = manager_->start_monitoring();
    ASSERT_TRUE(started.has_value()) << started.error().message();
  }

  std::vector<std::string> next_events(std::size_t count) {
    std::vector<std::string> events;
    auto receiver = bus_.receiver()->lock();
    while (events.size() < count) {
      auto event = (*receiver)->recv_timeout(10s);
      if (!event) break;
      events.push_back(describe(*event));
    }
    return events;
  }

  // A focused window that records the keys it gets.
  void focus_test_window() { client_->focus(client_->create_window({})); }

  bus::EventBus bus_ = bus::new_event_channel();
  std::unique_ptr<platform::windows::InputHookManager> manager_;
};

TEST_F(HotkeyOnX11Test, RightCtrlFromAnotherProgramDrivesADictationAndReachesTheWindow) {
  focus_test_window();
  start("RightCtrl");
  xdotool({"mousemove", "30", "40", "key", "Control_R"});
  EXPECT_EQ(next_events(4), (std::vector<std::string>{"Cursor(30, 40)", "Start", "Cursor(30, 40)", "Stop"}));
  bool reached = false;
  for (int seen = 0; seen < 4 && !reached; ++seen) {
    auto key = client_->next_key();
    if (!key) break;
    reached = key->keysym == XK_Control_R && key->press;
  }
  EXPECT_TRUE(reached);
}

TEST_F(HotkeyOnX11Test, OurOwnCtrlVStartsNothing) {
  start("Ctrl+V");
  for (auto [vk, direction] : {std::pair{0x11u, KeyDirection::Down}, {0x56u, KeyDirection::Down},
                               {0x56u, KeyDirection::Up}, {0x11u, KeyDirection::Up}})
    ASSERT_TRUE(synthetic_->send_key(vk, direction).has_value());
  // The same keys from another program do start one; they come after ours.
  xdotool({"key", "ctrl+v"});
  auto events = next_events(4);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1], "Start");
  EXPECT_EQ(manager_->hotkey_press_count(), 1u);
}

TEST_F(HotkeyOnX11Test, OurPasteStartsNoDictationWhenTheHotkeyIsLeftCtrl) {
  TypingTarget target(display(), "XTerm");
  start("LeftCtrl");
  xdotool({"mousemove", "5", "5"});
  services::SmartInsertService insertion({std::make_shared<os::linux_os::X11DesktopWindows>(display()), synthetic_,
                                          std::make_shared<os::linux_os::X11Clipboard>(display()),
                                          &support::SystemClock::instance()});
  auto used = insertion.insert_text("dictation ", settings::PasteMethod::CtrlV,
                                    settings::ClipboardHandling::CopyToClipboard);
  ASSERT_TRUE(used.has_value()) << used.error();
  ASSERT_TRUE(fixtures::eventually([&] { return !target.pasted().empty(); }, slow::kDesktop));
  // The user's own press comes after ours from elsewhere: a dictation of ours would come first.
  xdotool({"mousemove", "30", "40", "key", "Control_L"});
  EXPECT_EQ(next_events(4), (std::vector<std::string>{"Cursor(30, 40)", "Start", "Cursor(30, 40)", "Stop"}));
  EXPECT_EQ(manager_->hotkey_press_count(), 1u);
}

TEST_F(HotkeyOnX11Test, EscapeWhileRecordingIsSwallowedAndOtherwiseReachesTheWindow) {
  focus_test_window();
  start("RightCtrl");
  auto& shared = fixtures::InputHookAccess::shared_state(*manager_);
  auto dictation = manager_->dictation_hooks();

  dictation.set_recording_active(true);
  ASSERT_TRUE(fixtures::eventually([&] { return client_->key_grabbed_elsewhere(XK_Escape); }, slow::kDesktop));
  xdotool({"key", "Escape", "a"});
  EXPECT_EQ(next_events(1), std::vector<std::string>{"Cancelled"});
  EXPECT_TRUE(shared.cancel_requested.load());
  auto first = client_->next_key();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->keysym, XK_a) << "Escape reached the window while recording";

  dictation.set_recording_active(false);
  ASSERT_TRUE(fixtures::eventually([&] { return !client_->key_grabbed_elsewhere(XK_Escape); }, slow::kDesktop));
  while (auto rest = client_->next_key(0ms)) {
  }
  xdotool({"key", "Escape"});
  auto escape = client_->next_key();
  ASSERT_TRUE(escape.has_value());
  EXPECT_EQ(escape->keysym, XK_Escape);
}

// Another program holding Escape when a recording starts only delays our grab.
TEST_F(HotkeyOnX11Test, EscapeHeldByAnotherClientIsGrabbedOnceItLetsGo) {
  focus_test_window();
  start("RightCtrl");
  ASSERT_TRUE(client_->hold_key_grab(XK_Escape));
  manager_->dictation_hooks().set_recording_active(true);
  // The hook hears this Escape only after its turn has tried, and failed, to grab the key.
  xdotool({"key", "Escape"});
  EXPECT_EQ(next_events(1), std::vector<std::string>{"Cancelled"});
  client_->let_go_of_key_grab(XK_Escape);
  EXPECT_TRUE(fixtures::eventually([&] { return client_->key_grabbed_elsewhere(XK_Escape); }, slow::kDesktop));
}

TEST(HotkeyWithoutDisplay, StartFailsWithTheHookText) {
  bus::EventBus bus = bus::new_event_channel();
  auto keyboard = std::make_shared<os::linux_os::X11KeyboardHook>(":65002", std::make_shared<os::linux_os::InjectionLedger>());
  auto manager = platform::windows::InputHookManager::create(bus, keyboard, support::SystemClock::instance(), {});
  ASSERT_TRUE(manager.has_value());
  auto started = (*manager)->start_monitoring();
  ASSERT_FALSE(started.has_value());
  EXPECT_NE(started.error().message().find("Failed to set keyboard hook: cannot open display \":65002\""),
            std::string::npos)
      << started.error().message();
  EXPECT_FALSE((*manager)->is_running());
  manager->reset();
  fixtures::empty_hook_slots();
}

}  // namespace
}  // namespace velloran::testing
