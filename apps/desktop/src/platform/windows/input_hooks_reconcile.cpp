#include "platform/windows/input_hooks_reconcile.h"

#include "support/log.h"

namespace velloran::platform::windows {

namespace {

// Up only when both sides and the family's generic code read up; a Windows key reads alone.
bool hotkey_key_up(const os::KeyboardHook& keyboard, std::uint32_t key) {
  std::optional<std::uint32_t> generic = generic_modifier_code(key);
  if (!generic) return !keyboard.is_key_down(key);
  // The left key of each family is the even code just below the right one.
  std::uint32_t left = key & ~1u;
  for (std::uint32_t code : {left, left + 1, *generic})
    if (keyboard.is_key_down(code)) return false;
  return true;
}

}  // namespace

bool reconcile_missing_release(HookSharedState& shared, const HookEnvironment& environment, bool previous_poll_up) {
  std::optional<ParsedHotkey> hotkey = shared.current_hotkey();
  settings::RecordingMode mode = shared.current_mode();
  bool held = shared.main_pressed.load();
  bool recording = shared.recording_active.load();
  bool processing = shared.processing_active.load();
  std::uint64_t pressed_at = shared.press_time_ms.load();
  std::uint64_t now = now_ms(environment.clock);

  bool armed = hotkey && hotkey->is_single_modifier && hotkey->key && mode == settings::RecordingMode::PushToTalk &&
               held && recording && !processing && pressed_at != 0 && now >= pressed_at &&
               now - pressed_at >= kSyntheticReleaseMinMs;
  if (!armed || !hotkey_key_up(environment.keyboard, *hotkey->key)) return false;
  if (!previous_poll_up) return true;

  // The hook may have seen the real key-up meanwhile; only one of the two sends.
  if (shared.main_pressed.exchange(false)) {
    shared.press_time_ms.store(0);
    auto [x, y] = cursor_position(environment.keyboard);
    shared.signal(hook_signal::HotkeyUp{x, y});
    log::warn(kInputHooksTarget, "InputHook: reconciled missing single-modifier key-up for VK=0x{:X} after {}ms",
              *hotkey->key, now - pressed_at);
  }
  return false;
}

}  // namespace velloran::platform::windows
