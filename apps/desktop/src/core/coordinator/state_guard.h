#pragma once
// The scope exit of a dictation's move into processing: lowers the hook's processing flag (and
// its recording flag when asked) on every way out of the stop, exceptions included.

#include <optional>
#include <utility>

#include "platform/windows/input_hooks_phase.h"

namespace velloran::core::coordinator {

class StateGuard {
 public:
  StateGuard(platform::windows::DictationHooks hooks, bool reset_recording, bool reset_processing)
      : hooks_(std::move(hooks)), reset_recording_(reset_recording), reset_processing_(reset_processing) {}
  ~StateGuard();
  StateGuard(StateGuard&& other) noexcept
      : hooks_(std::exchange(other.hooks_, std::nullopt)),
        reset_recording_(other.reset_recording_),
        reset_processing_(other.reset_processing_) {}
  StateGuard& operator=(StateGuard&&) = delete;

 private:
  std::optional<platform::windows::DictationHooks> hooks_;
  bool reset_recording_;
  bool reset_processing_;
};

}  // namespace velloran::core::coordinator
