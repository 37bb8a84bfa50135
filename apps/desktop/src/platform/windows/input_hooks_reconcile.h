#pragma once
// The synthetic release: a push-to-talk press of a single-modifier hotkey whose key-up never
// reached the hook (a lost event, a secure desktop in between) is ended once the key reads up
// on two polls in a row.

#include <cstdint>

#include "platform/windows/input_hooks_proc.h"
#include "platform/windows/input_hooks_state.h"

namespace velloran::platform::windows {

// No synthetic release sooner than this after the press.
inline constexpr std::uint64_t kSyntheticReleaseMinMs = 60;

// One poll. Takes whether the previous poll found the key up and answers it for this poll.
bool reconcile_missing_release(HookSharedState& shared, const HookEnvironment& environment, bool previous_poll_up);

}  // namespace velloran::platform::windows
