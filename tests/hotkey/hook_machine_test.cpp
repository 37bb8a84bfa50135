#include <gtest/gtest.h>

#include "hook_fixture.h"
#include "log_capture.h"
#include "os/synthetic_input.h"
#include "support/log.h"

namespace velloran::testing {
namespace {

using settings::RecordingMode;
constexpr auto PTT = RecordingMode::PushToTalk;
constexpr auto Toggle = RecordingMode::Toggle;

constexpr std::uint32_t kRCtrl = 0xA3, kLCtrl = 0xA2, kCtrl = 0x11, kLShift = 0xA0, kRShift = 0xA1, kLAlt = 0xA4,
                        kLWin = 0x5B, kA = 0x41, kF9 = 0x78, kEsc = 0x1B;

enum class Op { Down, Up, SysDown, SysUp, Wait, Recording, Processing, EscSwitch };
struct Step {
  Op op;
  std::uint64_t value;
};
Step Dn(std::uint32_t vk) { return {Op::Down, vk}; }
Step Up(std::uint32_t vk) { return {Op::Up, vk}; }
Step SysDn(std::uint32_t vk) { return {Op::SysDown, vk}; }
Step SysUp(std::uint32_t vk) { return {Op::SysUp, vk}; }
Step Wait(std::uint64_t ms) { return {Op::Wait, ms}; }
Step R(bool on) { return {Op::Recording, on}; }
Step P(bool on) { return {Op::Processing, on}; }
Step EscSwitch(bool on) { return {Op::EscSwitch, on}; }

struct MachineCase {
  const char* name;
  const char* hotkey;
  RecordingMode mode;
  std::vector<Step> steps;
  std::string signals;  // D HotkeyDown, U HotkeyUp, E EscapePressed, in order
  std::uint64_t presses;
  std::size_t swallowed;
  std::string log_line = {};  // one line that must have been written
};

class HookMachine : public HookProcFixture {
 protected:
  std::size_t run(const std::vector<Step>& steps) {
    std::size_t swallowed = 0;
    for (const Step& step : steps) {
      os::HookVerdict verdict = os::HookVerdict::PassOn;
      auto vk_code = static_cast<std::uint32_t>(step.value);
      switch (step.op) {
        case Op::Down: verdict = down(vk_code); break;
        case Op::Up: verdict = up(vk_code); break;
        case Op::SysDown: verdict = send(os::key_message::kSysKeyDown, vk_code); break;
        case Op::SysUp: verdict = send(os::key_message::kSysKeyUp, vk_code); break;
        case Op::Wait: clock_.advance(std::chrono::milliseconds(step.value)); break;
        case Op::Recording: shared_->recording_active = step.value != 0; break;
        case Op::Processing: shared_->processing_active = step.value != 0; break;
        case Op::EscSwitch: shared_->esc_cancel = step.value != 0; break;
      }
      if (verdict == os::HookVerdict::Swallow) ++swallowed;
    }
    return swallowed;
  }
};

TEST_F(HookMachine, SequenceTable) {
  const MachineCase cases[] = {
      // Single modifier, push-to-talk.
      {"tap of the right key", "RightCtrl", PTT, {Dn(kRCtrl), Wait(50), Up(kRCtrl)}, "DU", 1, 0,
       "Single modifier hotkey pressed (VK: 0xA3)"},
      {"the other side does not match", "RightCtrl", PTT, {Dn(kLCtrl), Up(kLCtrl)}, "", 0, 0},
      {"the generic code stands for either side", "RightCtrl", PTT, {Dn(kCtrl), Up(kCtrl)}, "DU", 1, 0},
      {"system key messages count", "RightAlt", PTT, {SysDn(0xA5), SysUp(0xA5)}, "DU", 1, 0},
      {"a windows key matches only its own code", "LWin", PTT, {Dn(0x5C), Up(0x5C), Dn(kLWin), Up(kLWin)}, "DU", 1, 0},
      {"key-up without a press still stops", "RightCtrl", PTT, {Up(kRCtrl)}, "U", 0, 0,
       "Single modifier hotkey released (PTT mode)"},
      {"auto-repeat while recording sends nothing",
       "RightCtrl",
       PTT,
       {Dn(kRCtrl), R(true), Wait(30), Dn(kRCtrl), Wait(30), Dn(kRCtrl), Wait(2000), Dn(kRCtrl), Up(kRCtrl)},
       "DU",
       1,
       0},
      {"auto-repeat without a dictation is accepted again after 1400 ms",
       "RightCtrl",
       PTT,
       {Dn(kRCtrl), Wait(1399), Dn(kRCtrl), Wait(1), Dn(kRCtrl), Wait(1400), Dn(kRCtrl)},
       "DDD",
       3,
       0,
       "InputHook: recovering stale single-modifier pressed-state for VK=0xA3 (idle for 1400ms)"},
      {"held while processing never goes stale", "RightCtrl", PTT, {Dn(kRCtrl), P(true), Wait(5000), Dn(kRCtrl)}, "D",
       1, 0},
      {"press while processing is ignored, its release still stops",
       "RightCtrl",
       PTT,
       {P(true), Dn(kRCtrl), Up(kRCtrl)},
       "U",
       0,
       0,
       "InputHook: single-modifier press ignored while processing is active (VK: 0xA3)"},
      {"a held press waits while processing, then goes stale",
       "RightCtrl",
       PTT,
       {Dn(kRCtrl), Wait(1500), P(true), Dn(kRCtrl), P(false), Dn(kRCtrl)},
       "DD",
       2,
       0},
      {"press while recording and processing is accepted", "RightCtrl", PTT, {R(true), P(true), Dn(kRCtrl)}, "D", 1, 0},
      // Single modifier, toggle.
      {"toggle: second press stops, releases are ignored",
       "RightCtrl",
       Toggle,
       {Dn(kRCtrl), R(true), Up(kRCtrl), Wait(500), Dn(kRCtrl), Up(kRCtrl)},
       "DU",
       2,
       0,
       "Single modifier hotkey pressed (Toggle stop) (VK: 0xA3)"},
      {"toggle: release while idle does nothing", "RightCtrl", Toggle, {Up(kRCtrl)}, "", 0, 0},
      {"toggle: held release is logged", "RightCtrl", Toggle, {Dn(kRCtrl), Up(kRCtrl)}, "D", 1, 0,
       "Single modifier hotkey released (Toggle mode - ignored)"},
      // Combinations.
      {"combination press and release",
       "Ctrl+Shift+A",
       PTT,
       {Dn(kLCtrl), Dn(kRShift), Dn(kA), Up(kA), Up(kRShift), Up(kLCtrl)},
       "DU",
       1,
       0,
       "Combination hotkey pressed (mods: ModifierState { ctrl: true, shift: true, alt: false, win: false }, key: "
       "0x41)"},
      {"an extra modifier spoils the press",
       "Ctrl+Shift+A",
       PTT,
       {Dn(kLCtrl), Dn(kLShift), Dn(kLAlt), Dn(kA), Up(kA)},
       "",
       0,
       0},
      {"a missing modifier spoils the press", "Ctrl+Shift+A", PTT, {Dn(kLCtrl), Dn(kA), Up(kA)}, "", 0, 0},
      {"modifiers released before the key still stop",
       "Ctrl+Shift+A",
       PTT,
       {Dn(kLCtrl), Dn(kLShift), Dn(kA), Up(kLCtrl), Up(kLShift), Up(kA)},
       "DU",
       1,
       0,
       "Combination hotkey released (PTT mode)"},
      {"key-up without press with the modifiers held stops",
       "Ctrl+Shift+A",
       PTT,
       {Dn(kLCtrl), Dn(kLShift), Up(kA)},
       "U",
       0,
       0},
      {"key-up without press and other modifiers does nothing", "Ctrl+Shift+A", PTT, {Dn(kLCtrl), Up(kA)}, "", 0, 0},
      {"key-up while recording stops whatever is held", "Ctrl+Shift+A", PTT, {R(true), Up(kA)}, "U", 0, 0},
      {"a bare key with a modifier held does not match", "F9", PTT, {Dn(kLShift), Dn(kF9), Up(kF9)}, "", 0, 0},
      {"a bare key", "F9", PTT, {Dn(kF9), Up(kF9)}, "DU", 1, 0},
      {"combination auto-repeat goes stale after 1400 ms",
       "Ctrl+A",
       PTT,
       {Dn(kLCtrl), Dn(kA), Wait(1400), Dn(kA)},
       "DD",
       2,
       0,
       "InputHook: recovering stale combination pressed-state for key=0x41 (idle for 1400ms)"},
      {"combination press while processing",
       "Ctrl+A",
       PTT,
       {P(true), Dn(kLCtrl), Dn(kA)},
       "",
       0,
       0,
       "InputHook: combination press ignored while processing is active (mods: ModifierState { ctrl: true, shift: "
       "false, alt: false, win: false }, key: 0x41)"},
      {"combination toggle",
       "Ctrl+A",
       Toggle,
       {Dn(kLCtrl), Dn(kA), R(true), Up(kA), Dn(kA), Up(kA), Up(kLCtrl)},
       "DU",
       2,
       0,
       "Combination hotkey pressed (Toggle stop) (mods: ModifierState { ctrl: true, shift: false, alt: false, win: "
       "false }, key: 0x41)"},
      {"combination toggle release is logged", "Ctrl+A", Toggle, {Dn(kLCtrl), Dn(kA), Up(kA)}, "D", 1, 0,
       "Combination hotkey released (Toggle mode - ignored)"},
      {"a combination without a key never fires", "Ctrl+Shift", PTT, {Dn(kLCtrl), Dn(kLShift), Up(kLShift), Up(kLCtrl)},
       "", 0, 0},
      // Escape.
      {"escape while idle reaches the application", "RightCtrl", PTT, {Dn(kEsc), Up(kEsc)}, "", 0, 0},
      {"escape while recording is swallowed once per key-down",
       "RightCtrl",
       PTT,
       {R(true), Dn(kEsc), Dn(kEsc), Up(kEsc)},
       "EE",
       0,
       2},
      {"escape while processing", "RightCtrl", PTT, {P(true), Dn(kEsc)}, "E", 0, 1},
      {"escape as a system key", "RightCtrl", PTT, {R(true), SysDn(kEsc)}, "E", 0, 1},
      {"escape cancellation switched off", "RightCtrl", PTT, {EscSwitch(false), R(true), Dn(kEsc)}, "", 0, 0},
      {"escape during a held push-to-talk press",
       "RightCtrl",
       PTT,
       {Dn(kRCtrl), R(true), Dn(kEsc), Up(kEsc), Up(kRCtrl)},
       "DEU",
       1,
       1},
      {"escape as the hotkey while idle", "Esc", PTT, {Dn(kEsc), Up(kEsc)}, "DU", 1, 0},
      {"escape as the hotkey while recording cancels instead", "Esc", PTT, {R(true), Dn(kEsc)}, "E", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_state();
    fixtures::ScopedLogCapture capture(log::Level::Debug);
    use_hotkey(c.hotkey, c.mode);
    std::size_t swallowed = run(c.steps);
    EXPECT_EQ(drain_letters(), c.signals);
    EXPECT_EQ(shared_->hotkey_press_count.load(), c.presses);
    EXPECT_EQ(swallowed, c.swallowed);
    if (!c.log_line.empty()) {
      bool found = false;
      for (const auto& record : capture->records())
        found |= record.message == c.log_line && record.target == platform::windows::kInputHooksTarget;
      EXPECT_TRUE(found) << "missing log line: " << c.log_line;
    }
  }
}

}  // namespace
}  // namespace velloran::testing

namespace velloran::testing {
namespace {

class HookProc : public HookProcFixture {};

TEST_F(HookProc, OwnInjectedKeysNeverDriveTheMachineOtherProgramsKeysDo) {
  use_hotkey("RightCtrl", settings::RecordingMode::PushToTalk);
  // The paste keystroke: generic Ctrl, V, tagged as ours, right after the stop cleared the flags.
  for (auto [message, vk_code] : {std::pair{os::key_message::kKeyDown, 0x11u}, {os::key_message::kKeyDown, 0x56u},
                                  {os::key_message::kKeyUp, 0x56u}, {os::key_message::kKeyUp, 0x11u}})
    EXPECT_EQ(send(message, vk_code, true, os::kSelfInjectedTag), os::HookVerdict::PassOn);
  EXPECT_EQ(drain_letters(), "");
  EXPECT_EQ(shared_->hotkey_press_count.load(), 0u);
  EXPECT_EQ(shared_->current_modifiers(), platform::windows::ModifierState{});

  // Another program's injected Ctrl is handled like a physical one.
  send(os::key_message::kKeyDown, 0x11, true, 0);
  send(os::key_message::kKeyUp, 0x11, true, 0);
  EXPECT_EQ(drain_letters(), "DU");
}

TEST_F(HookProc, OwnInjectedEscapeIsPassedOn) {
  use_hotkey("RightCtrl", settings::RecordingMode::PushToTalk);
  shared_->recording_active = true;
  EXPECT_EQ(send(os::key_message::kKeyDown, 0x1B, true, os::kSelfInjectedTag), os::HookVerdict::PassOn);
  EXPECT_FALSE(shared_->cancel_requested.load());
  EXPECT_EQ(drain_letters(), "");
}

TEST_F(HookProc, EscapeSetsTheCancelFlagEvenWithoutAHotkey) {
  shared_->processing_active = true;
  EXPECT_EQ(down(0x1B), os::HookVerdict::Swallow);
  EXPECT_TRUE(shared_->cancel_requested.load());
  EXPECT_EQ(down(0xA3), os::HookVerdict::PassOn);
  EXPECT_EQ(drain_letters(), "E");
}

TEST_F(HookProc, NothingHappensWithoutSharedStateOrForNegativeCodes) {
  use_hotkey("RightCtrl", settings::RecordingMode::PushToTalk);
  shared_->recording_active = true;
  os::KeyEvent escape{.code = -1, .message = os::key_message::kKeyDown, .vk_code = 0x1B};
  EXPECT_EQ(platform::windows::keyboard_hook_proc(escape, environment()), os::HookVerdict::PassOn);
  platform::windows::hook_slots::clear_hook_context();
  EXPECT_EQ(down(0x1B), os::HookVerdict::PassOn);
  EXPECT_EQ(down(0xA3), os::HookVerdict::PassOn);
  EXPECT_EQ(drain_letters(), "");
  EXPECT_FALSE(shared_->cancel_requested.load());
}

TEST_F(HookProc, SignalsCarryThePointerAtPressAndRelease) {
  use_hotkey("RightCtrl", settings::RecordingMode::PushToTalk);
  keyboard_.set_cursor_position(os::ScreenPoint{100, -200});
  down(0xA3);
  keyboard_.set_cursor_position(std::nullopt);  // the position cannot be read
  up(0xA3);
  auto signals = drain();
  ASSERT_EQ(signals.size(), 2u);
  EXPECT_EQ(signals[0], HookSignal(platform::windows::hook_signal::HotkeyDown{100, -200}));
  EXPECT_EQ(signals[1], HookSignal(platform::windows::hook_signal::HotkeyUp{0, 0}));
}

TEST_F(HookProc, ModifierFlagsAreSharedBySidesAndGenericCodes) {
  down(0xA0);
  down(0x11);
  down(0xA5);
  down(0x5C);
  EXPECT_EQ(shared_->current_modifiers(), (platform::windows::ModifierState{true, true, true, true}));
  up(0xA1);  // the other Shift
  up(0xA3);
  up(0x12);
  up(0x5C);
  EXPECT_EQ(shared_->current_modifiers(), platform::windows::ModifierState{});
}

TEST_F(HookProc, AClockBeforeTheEpochDisablesStaleRecovery) {
  use_hotkey("RightCtrl", settings::RecordingMode::PushToTalk);
  clock_.set_system_now(std::chrono::system_clock::time_point(std::chrono::seconds(-5)));
  down(0xA3);
  EXPECT_EQ(shared_->press_time_ms.load(), 0u);
  clock_.advance(std::chrono::seconds(3));
  down(0xA3);
  EXPECT_EQ(drain_letters(), "D");
}

}  // namespace
}  // namespace velloran::testing
