#pragma once
// The engine's threads wait for each other at every step of a run. Its OpenMP runtime lets a
// waiting thread spin 300000 times before it sleeps, so on a busy machine a thread whose
// processor was taken makes the others burn their time slices (tens of seconds for a one-second
// recording). A short spin keeps a quiet machine as fast and lets the waiting threads give their
// processors back. The runtime reads this once, in its own initialiser, before `main`; so the
// program, the recognition benchmark and the engine's tests link a small library
// (start/engine_wait_start.cpp) whose initialiser the loader runs just before the runtime's and
// which puts it into the environment. Programs started from them inherit it; it only shortens
// their spin.

#include <string_view>

#include "os/environment.h"

namespace velloran::core::whisper {

inline constexpr std::string_view kEngineSpinVariable = "GOMP_SPINCOUNT";
inline constexpr std::string_view kEngineWaitPolicyVariable = "OMP_WAIT_POLICY";
inline constexpr std::string_view kEngineSpinCount = "1000";

// Whether the engine's waiting threads give their processors back soon (the short spin, or the
// user's passive waiting), rather than spinning for long.
bool engine_waits_sleep(const os::Environment& environment);

}  // namespace velloran::core::whisper
