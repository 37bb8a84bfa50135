#pragma once
// The engine's threads wait for each other at every step of a run. Its OpenMP runtime lets a
// waiting thread spin 300000 times before it sleeps, so on a busy machine a thread whose
// processor was taken makes the others burn their time slices (tens of seconds for a one-second
// recording). A short spin keeps a quiet machine as fast and lets the waiting threads give their
// processors back. The runtime reads this once, as it loads, before `main` and before any
// library's initialiser (and libc sets up the environment only then, so it cannot be set from
// there); so the program and the recognition benchmark start themselves again with it in the
// environment, from their pre-initialisation. Programs started from them inherit it; it only
// shortens their spin.

#include <string_view>

#include "os/environment.h"

namespace velloran::core::whisper {

inline constexpr std::string_view kEngineSpinVariable = "GOMP_SPINCOUNT";
inline constexpr std::string_view kEngineWaitPolicyVariable = "OMP_WAIT_POLICY";
inline constexpr std::string_view kEngineSpinCount = "1000";

// Whether a start with this environment (a null-terminated list of "NAME=value") is made again
// with the short spin: not when the environment already chose the runtime's waiting (the user,
// or the start made again).
bool engine_wait_needs_restart(const char* const* environment);

// Starts the executable again with the short spin when the environment allows it; returns
// when it does not, or when the start failed. For the pre-initialisation (engine_wait_start):
// before every library's initialiser, so it allocates nothing.
void start_again_with_short_spin(char** arguments, char** environment);

// Whether the engine's waiting threads give their processors back soon (the short spin, or the
// user's passive waiting), rather than spinning for long.
bool engine_waits_sleep(const os::Environment& environment);

}  // namespace velloran::core::whisper
