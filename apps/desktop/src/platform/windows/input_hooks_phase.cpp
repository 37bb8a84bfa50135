#include "platform/windows/input_hooks_phase.h"

#include "platform/windows/input_hooks_state.h"

namespace velloran::platform::windows {

DictationHooks::DictationHooks(std::shared_ptr<HookSharedState> shared) : shared_(std::move(shared)) {}

void DictationHooks::set_phase(bool recording_active, bool processing_active) {
  shared_->recording_active.store(recording_active);
  shared_->processing_active.store(processing_active);
  shared_->wake_loop();
}

void DictationHooks::set_recording_active(bool value) {
  shared_->recording_active.store(value);
  shared_->wake_loop();
}

void DictationHooks::set_processing_active(bool value) {
  shared_->processing_active.store(value);
  shared_->wake_loop();
}

bool DictationHooks::recording_active() const { return shared_->recording_active.load(); }
bool DictationHooks::processing_active() const { return shared_->processing_active.load(); }
bool DictationHooks::cancel_requested() const { return shared_->cancel_requested.load(); }
bool DictationHooks::take_cancel_request() { return shared_->cancel_requested.exchange(false); }

}  // namespace velloran::platform::windows
