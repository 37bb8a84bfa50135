#pragma once
// The state the keyboard hook shares with its manager, the reconciliation thread and the
// coordinator, and the signals the hook side sends to the dispatcher.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

#include "os/keyboard_hook.h"
#include "platform/windows/input_hooks_keys.h"
#include "settings/enums.h"
#include "support/channel.h"
#include "support/guarded.h"

namespace velloran::platform::windows {

namespace hook_signal {
struct EscapePressed {
  friend bool operator==(const EscapePressed&, const EscapePressed&) = default;
};
// Where the pointer was when the press was accepted.
struct HotkeyDown {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const HotkeyDown&, const HotkeyDown&) = default;
};
// Where the pointer was at the release, or at the press that stops a toggle dictation.
struct HotkeyUp {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const HotkeyUp&, const HotkeyUp&) = default;
};
}  // namespace hook_signal

using HookSignal = std::variant<hook_signal::EscapePressed, hook_signal::HotkeyDown, hook_signal::HotkeyUp>;
using HookSignalChannel = support::Channel<HookSignal>;

// The small locks below are never held while anything can throw, so they cannot be poisoned
// in practice; their users take them ignoring poison rather than giving up on a key event.
struct HookSharedState {
  explicit HookSharedState(HookSignalChannel::Sender sender) : signal_sender(std::move(sender)) {}

  // The thread that turns the signals into bus events (empty until the manager starts it). First,
  // so it goes last: it ends once the sender below is gone, and is joined then.
  std::jthread dispatcher;
  HookSignalChannel::Sender signal_sender;
  // Set by the coordinator.
  std::atomic<bool> recording_active{false};
  std::atomic<bool> processing_active{false};
  // Set by Escape; the coordinator clears and watches it.
  std::atomic<bool> cancel_requested{false};
  std::atomic<bool> esc_cancel{true};
  // The main hotkey is considered held.
  std::atomic<bool> main_pressed{false};
  // Wall-clock milliseconds of the last accepted press; 0 for none.
  std::atomic<std::uint64_t> press_time_ms{0};
  // Accepted presses since creation; never reset.
  std::atomic<std::uint64_t> hotkey_press_count{0};
  support::Guarded<std::optional<ParsedHotkey>, support::LockRank::Service> main_hotkey;
  // Read under the hotkey's lock.
  support::Guarded<ModifierState, support::LockRank::ServiceDetail> modifier_state;
  support::Guarded<settings::RecordingMode, support::LockRank::ServiceDetail> recording_mode{
      settings::RecordingMode::PushToTalk};

  std::optional<ParsedHotkey> current_hotkey() { return *main_hotkey.lock_ignoring_poison(); }
  settings::RecordingMode current_mode() { return *recording_mode.lock_ignoring_poison(); }
  ModifierState current_modifiers() { return *modifier_state.lock_ignoring_poison(); }
  // Failed sends are ignored: the dispatcher is gone and nobody would act on the signal.
  void signal(HookSignal value) { (void)signal_sender.send(value); }
  // The reconciliation thread sleeps while no press is held; a press and a stop wake it.
  void notify_press_watchers() {
    { std::lock_guard lock(press_mutex_); }
    press_changed_.notify_all();
  }
  // Returns once the hotkey is held or stop is set.
  void wait_for_press(const std::atomic<bool>& stop) {
    std::unique_lock lock(press_mutex_);
    press_changed_.wait(lock, [&] { return stop.load() || main_pressed.load(); });
  }
  // The running hook's pump, woken when what Escape guards changes: the keys it holds back
  // follow from that.
  void attach_loop(std::weak_ptr<os::MessageLoop> loop) {
    std::lock_guard lock(loop_mutex_);
    loop_ = std::move(loop);
  }
  void wake_loop() {
    std::lock_guard lock(loop_mutex_);
    if (auto loop = loop_.lock()) loop->wake();
  }
  // Back to Idle: not held, no press time.
  void clear_press() {
    main_pressed.store(false);
    press_time_ms.store(0);
  }

 private:
  std::mutex loop_mutex_;
  std::weak_ptr<os::MessageLoop> loop_;
  std::mutex press_mutex_;
  std::condition_variable press_changed_;
};

}  // namespace velloran::platform::windows
