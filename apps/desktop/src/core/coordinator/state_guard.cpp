#include "core/coordinator/state_guard.h"

#include "core/log_targets.h"
#include "support/log.h"

namespace velloran::core::coordinator {

// The flags are atomics the hook reads without a lock, so they are lowered even when the
// registry is poisoned: a dictation that is over must not keep swallowing Escape.
StateGuard::~StateGuard() {
  if (!hooks_) return;
  if (reset_recording_) {
    hooks_->set_recording_active(false);
    log::debug(kCoordinatorLogTarget, "StateGuard: Reset recording state to false");
  }
  if (reset_processing_) {
    hooks_->set_processing_active(false);
    log::debug(kCoordinatorLogTarget, "StateGuard: Reset processing state to false");
  }
}

}  // namespace velloran::core::coordinator
