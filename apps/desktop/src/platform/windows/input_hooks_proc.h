#pragma once
// The keyboard hook procedure: live modifier tracking, Escape cancellation and the Idle/Held
// machine of the main hotkey. It runs on the hook thread for every key event of the session
// and works on the shared state found in the hook-context slot.

#include <cstdint>
#include <vector>

#include "os/keyboard_hook.h"
#include "platform/windows/input_hooks_state.h"
#include "support/clock.h"

namespace velloran::platform::windows {

// What the procedure reads besides the shared state: the pointer and the wall clock.
struct HookEnvironment {
  const os::KeyboardHook& keyboard;
  const support::Clock& clock;
};

// A press older than this without a release counts as stale and may be accepted again.
inline constexpr std::uint64_t kStalePressMs = 1400;

// Wall-clock milliseconds since the Unix epoch; 0 for a clock before the epoch.
std::uint64_t now_ms(const support::Clock& clock);
// (0, 0) when the position cannot be read.
os::ScreenPoint cursor_position(const os::KeyboardHook& keyboard);

// Escape cancels while recording or processing, when the switch is on.
bool escape_cancels(const HookSharedState& shared);
// What the procedure may swallow right now: Escape while it cancels, nothing else.
std::vector<std::uint32_t> swallowable_keys(const HookSharedState& shared);

os::HookVerdict keyboard_hook_proc(const os::KeyEvent& event, const HookEnvironment& environment);

}  // namespace velloran::platform::windows
