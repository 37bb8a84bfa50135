#include "platform/windows/input_hooks_proc.h"

#include "os/synthetic_input.h"
#include "platform/windows/input_hooks_slots.h"
#include "support/log.h"

namespace velloran::platform::windows {

namespace {

using settings::RecordingMode;

void track_modifiers(HookSharedState& shared, std::uint32_t code, bool down) {
  auto state = shared.modifier_state.lock_ignoring_poison();
  switch (code) {
    case vk::kShift:
    case vk::kLeftShift:
    case vk::kRightShift: state->shift = down; break;
    case vk::kControl:
    case vk::kLeftControl:
    case vk::kRightControl: state->ctrl = down; break;
    case vk::kMenu:
    case vk::kLeftMenu:
    case vk::kRightMenu: state->alt = down; break;
    case vk::kLeftWin:
    case vk::kRightWin: state->win = down; break;
    default: break;
  }
}

bool code_matches(const ParsedHotkey& hotkey, std::uint32_t code) {
  if (!hotkey.key) return false;
  if (code == *hotkey.key) return true;
  return hotkey.is_single_modifier && generic_modifier_code(*hotkey.key) == code;
}

std::uint64_t elapsed_ms(std::uint64_t now, std::uint64_t since) { return now >= since ? now - since : 0; }

// One key event of the main hotkey, with the hotkey's lock held by the caller.
class HotkeyMachine {
 public:
  HotkeyMachine(HookSharedState& shared, const ParsedHotkey& hotkey, const HookEnvironment& environment)
      : shared_(shared), hotkey_(hotkey), environment_(environment), key_(hotkey.key.value_or(0)) {}

  void press() {
    std::uint64_t now = now_ms(environment_.clock);
    bool recording = shared_.recording_active.load();
    bool processing = shared_.processing_active.load();
    if (shared_.main_pressed.load()) {
      std::uint64_t pressed_at = shared_.press_time_ms.load();
      // Auto-repeat of a held key, or a dictation that took the press.
      if (recording || processing || pressed_at == 0 || elapsed_ms(now, pressed_at) < kStalePressMs) return;
      std::uint64_t idle = elapsed_ms(now, pressed_at);
      if (single())
        log::warn(kInputHooksTarget, "InputHook: recovering stale single-modifier pressed-state for VK=0x{:X} (idle for {}ms)",
                  key_, idle);
      else
        log::warn(kInputHooksTarget, "InputHook: recovering stale combination pressed-state for key=0x{:X} (idle for {}ms)",
                  key_, idle);
    }
    if (processing && !recording) {
      shared_.clear_press();
      if (single())
        log::info(kInputHooksTarget, "InputHook: single-modifier press ignored while processing is active (VK: 0x{:X})",
                  key_);
      else
        log::info(kInputHooksTarget, "InputHook: combination press ignored while processing is active (mods: {}, key: 0x{:X})",
                  shared_.current_modifiers(), key_);
      return;
    }
    accept(now, recording);
  }

  void release() {
    RecordingMode mode = shared_.current_mode();
    bool held = shared_.main_pressed.load();
    if (mode == RecordingMode::Toggle) {
      if (!held) return;
      shared_.clear_press();
      if (single())
        log::debug(kInputHooksTarget, "Single modifier hotkey released (Toggle mode - ignored)");
      else
        log::debug(kInputHooksTarget, "Combination hotkey released (Toggle mode - ignored)");
      return;
    }
    if (!single()) {
      // A release after the modifiers went first still ends a held press.
      bool ends = shared_.current_modifiers() == hotkey_.modifiers || held || shared_.recording_active.load();
      if (!ends) return;
    }
    shared_.clear_press();
    auto [x, y] = cursor_position(environment_.keyboard);
    shared_.signal(hook_signal::HotkeyUp{x, y});
    if (single())
      log::debug(kInputHooksTarget, "Single modifier hotkey released (PTT mode)");
    else
      log::debug(kInputHooksTarget, "Combination hotkey released (PTT mode)");
  }

 private:
  bool single() const { return hotkey_.is_single_modifier; }

  void accept(std::uint64_t now, bool recording) {
    auto [x, y] = cursor_position(environment_.keyboard);
    shared_.main_pressed.store(true);
    shared_.press_time_ms.store(now);
    shared_.notify_press_watchers();
    shared_.hotkey_press_count.fetch_add(1);
    if (shared_.current_mode() == RecordingMode::Toggle && recording) {
      shared_.signal(hook_signal::HotkeyUp{x, y});
      if (single())
        log::debug(kInputHooksTarget, "Single modifier hotkey pressed (Toggle stop) (VK: 0x{:X})", key_);
      else
        log::debug(kInputHooksTarget, "Combination hotkey pressed (Toggle stop) (mods: {}, key: 0x{:X})",
                   shared_.current_modifiers(), key_);
      return;
    }
    shared_.signal(hook_signal::HotkeyDown{x, y});
    if (single())
      log::debug(kInputHooksTarget, "Single modifier hotkey pressed (VK: 0x{:X})", key_);
    else
      log::debug(kInputHooksTarget, "Combination hotkey pressed (mods: {}, key: 0x{:X})", shared_.current_modifiers(),
                 key_);
  }

  HookSharedState& shared_;
  const ParsedHotkey& hotkey_;
  const HookEnvironment& environment_;
  std::uint32_t key_;
};

}  // namespace

std::uint64_t now_ms(const support::Clock& clock) {
  auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(clock.system_now().time_since_epoch());
  return since_epoch.count() > 0 ? static_cast<std::uint64_t>(since_epoch.count()) : 0;
}

os::ScreenPoint cursor_position(const os::KeyboardHook& keyboard) {
  return keyboard.cursor_position().value_or(os::ScreenPoint{});
}

bool escape_cancels(const HookSharedState& shared) {
  return (shared.recording_active.load() || shared.processing_active.load()) && shared.esc_cancel.load();
}

std::vector<std::uint32_t> swallowable_keys(const HookSharedState& shared) {
  if (escape_cancels(shared)) return {vk::kEscape};
  return {};
}

os::HookVerdict keyboard_hook_proc(const os::KeyEvent& event, const HookEnvironment& environment) {
  if (event.code < 0) return os::HookVerdict::PassOn;
  // Our own keystrokes (the paste's Ctrl+V) must never look like the user pressing the hotkey.
  if (os::is_self_injected(event)) return os::HookVerdict::PassOn;
  std::shared_ptr<HookSharedState> shared = hook_slots::hook_context();
  if (!shared) return os::HookVerdict::PassOn;

  bool down = os::is_key_down_message(event.message);
  bool up = os::is_key_up_message(event.message);
  track_modifiers(*shared, event.vk_code, down);

  if (event.vk_code == vk::kEscape && down && escape_cancels(*shared)) {
    shared->cancel_requested.store(true);
    shared->signal(hook_signal::EscapePressed{});
    return os::HookVerdict::Swallow;
  }

  auto hotkey = shared->main_hotkey.lock_ignoring_poison();
  if (*hotkey && code_matches(**hotkey, event.vk_code)) {
    HotkeyMachine machine(*shared, **hotkey, environment);
    bool single = (*hotkey)->is_single_modifier;
    // Extra modifiers held spoil a combination's press, never its release.
    if (down && (single || shared->current_modifiers() == (*hotkey)->modifiers)) machine.press();
    if (up) machine.release();
  }
  return os::HookVerdict::PassOn;
}

}  // namespace velloran::platform::windows
