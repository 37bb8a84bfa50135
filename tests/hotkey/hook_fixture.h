#pragma once
// The hook procedure on a scripted keyboard and a hand-moved wall clock, called directly
// (no hook thread), with the signals it sends collected for inspection.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "channel_access.h"
#include "manual_clock.h"
#include "os/sim/sim_keyboard_hook.h"
#include "platform/windows/input_hooks_keys.h"
#include "platform/windows/input_hooks_proc.h"
#include "platform/windows/input_hooks_slots.h"
#include "platform/windows/input_hooks_state.h"
#include "process_slots.h"

namespace velloran::testing {

using platform::windows::HookSharedState;
using platform::windows::HookSignal;

// 2023-11-14T22:13:20Z, so press times are far from 0.
inline constexpr std::chrono::milliseconds kStartTime{1'700'000'000'000};

class HookProcFixture : public ::testing::Test {
 protected:
  HookProcFixture() { fresh_state(); }
  ~HookProcFixture() override { fixtures::empty_hook_slots(); }

  // A new shared state in the hook-context slot, as a new hook thread would install it.
  void fresh_state() {
    auto [sender, receiver] = platform::windows::HookSignalChannel::create();
    shared_ = std::make_shared<HookSharedState>(std::move(sender));
    receiver_ = std::make_unique<platform::windows::HookSignalChannel::Receiver>(std::move(receiver));
    platform::windows::hook_slots::set_hook_context(shared_);
  }

  void use_hotkey(const std::string& text, settings::RecordingMode mode) {
    *shared_->main_hotkey.lock_ignoring_poison() = platform::windows::parse_hotkey(text);
    *shared_->recording_mode.lock_ignoring_poison() = mode;
  }

  os::HookVerdict send(std::uint32_t message, std::uint32_t vk_code, bool injected = false, std::uint64_t tag = 0) {
    os::KeyEvent event{.message = message, .vk_code = vk_code, .injected = injected, .extra_info = tag};
    return platform::windows::keyboard_hook_proc(event, environment());
  }
  os::HookVerdict down(std::uint32_t vk_code) { return send(os::key_message::kKeyDown, vk_code); }
  os::HookVerdict up(std::uint32_t vk_code) { return send(os::key_message::kKeyUp, vk_code); }

  // Signals as letters: D (HotkeyDown), U (HotkeyUp), E (EscapePressed).
  std::string drain_letters() {
    std::string letters;
    for (const HookSignal& signal : drain()) letters += "EDU"[signal.index()];
    return letters;
  }
  std::vector<HookSignal> drain() {
    std::vector<HookSignal> signals;
    while (auto signal = fixtures::ChannelAccess::try_recv(*receiver_)) signals.push_back(*signal);
    return signals;
  }

  platform::windows::HookEnvironment environment() { return {keyboard_, clock_}; }

  os::sim::SimKeyboardHook keyboard_;
  fixtures::ManualClock clock_{std::chrono::system_clock::time_point(kStartTime)};
  std::shared_ptr<HookSharedState> shared_;
  std::unique_ptr<platform::windows::HookSignalChannel::Receiver> receiver_;
};

}  // namespace velloran::testing
