#pragma once
// What the dictation workflows may touch of the hook runtime: which part of a dictation Escape
// guards, and Escape's cancel request. Everything else of the shared state stays the hook's.

#include <memory>

#include "platform/windows/input_hooks_state.h"

namespace velloran::platform::windows {

class DictationHooks {
 public:
  explicit DictationHooks(std::shared_ptr<HookSharedState> shared) : shared_(std::move(shared)) {}

  // recording_active is written before processing_active, so a stop never leaves a moment in
  // which Escape is guarded by neither.
  void set_phase(bool recording_active, bool processing_active) {
    shared_->recording_active.store(recording_active);
    shared_->processing_active.store(processing_active);
    shared_->wake_loop();
  }
  void set_recording_active(bool value) {
    shared_->recording_active.store(value);
    shared_->wake_loop();
  }
  void set_processing_active(bool value) {
    shared_->processing_active.store(value);
    shared_->wake_loop();
  }
  bool recording_active() const { return shared_->recording_active.load(); }
  bool processing_active() const { return shared_->processing_active.load(); }

  // Set by Escape while a dictation is guarded.
  bool cancel_requested() const { return shared_->cancel_requested.load(); }
  // Clears the request; true when there was one.
  bool take_cancel_request() { return shared_->cancel_requested.exchange(false); }

 private:
  std::shared_ptr<HookSharedState> shared_;
};

}  // namespace velloran::platform::windows
