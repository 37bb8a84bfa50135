#pragma once
// The one way commands, the update check and the exit path take the coordinator lock.

#include <string>

#include "coordinator_state.h"
#include "support/expected.h"

namespace velloran::shell::coordinator {

inline constexpr int MAX_LOCK_ATTEMPTS = 3;

// The held lock, also when it stays poisoned after the recovery attempt (the caller then works
// on the coordinator despite the mark); an error text only when every attempt found it poisoned.
Expected<CoordinatorGuard, std::string> lock_coordinator(CoordinatorState& state);

}  // namespace velloran::shell::coordinator
