#pragma once
// A kill from outside (SIGKILL, the out-of-memory killer, a power cut) and a model that makes the
// engine abort both leave the in-use marker behind. Only the second runs a signal handler, so the
// handler renames the marker to the "ended the program" note: the one proof that the model did it.

#include <filesystem>

namespace velloran::core::whisper {

// Once per process, at the composition root: catches SIGABRT, SIGSEGV, SIGBUS, SIGILL and SIGFPE,
// then hands each on to whatever handled it before.
void install_fatal_signal_note();

// While armed, a fatal signal renames `in_use` to `ended`; the paths are copied.
void arm_fatal_signal_note(const std::filesystem::path& in_use, const std::filesystem::path& ended);
void disarm_fatal_signal_note();

}  // namespace velloran::core::whisper
