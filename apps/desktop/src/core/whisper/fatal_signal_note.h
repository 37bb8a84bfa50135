#pragma once
// A kill from outside (SIGKILL, the out-of-memory killer, a power cut) and a model that makes the
// engine abort both leave the in-use marker behind. Only the second runs a signal handler, so the
// handler renames the marker to the "ended the program" note: the one proof that the model did it.
// The proof holds only for a fault (or the engine's own abort) on one of the engine's threads: a
// crash elsewhere in the program, or a signal another process sent, leaves the marker as a kill
// does, and the next start tries the model again.

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace velloran::core::whisper {

// What the engine's threads are called while it works. The kernel keeps a thread's name in 16
// bytes, the terminating zero included.
inline constexpr std::size_t kThreadNameSize = 16;
inline constexpr std::string_view kEngineThreadName = "velloran-engine";
static_assert(kEngineThreadName.size() < kThreadNameSize);

// Once per process, at the composition root: catches SIGABRT, SIGSEGV, SIGBUS, SIGILL and SIGFPE,
// then hands each on to whatever handled it before.
void install_fatal_signal_note();

// While armed, a fatal signal on an engine thread renames `in_use` to `ended`; the paths are copied.
void arm_fatal_signal_note(const std::filesystem::path& in_use, const std::filesystem::path& ended);
void disarm_fatal_signal_note();

// While one lives, the calling thread is an engine thread, and so is every thread it starts
// meanwhile (the engine's own pool, which the engine starts from it and keeps): the kernel hands a
// thread's name to the threads it creates, and the handler reads the name of the thread it runs
// on. Lives on the stack of the thread that made it.
class EngineAtWork {
 public:
  EngineAtWork();
  ~EngineAtWork();
  EngineAtWork(const EngineAtWork&) = delete;
  EngineAtWork& operator=(const EngineAtWork&) = delete;

 private:
  char previous_name_[kThreadNameSize] = {};
};

}  // namespace velloran::core::whisper
