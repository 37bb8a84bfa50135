#include "core/state_guard.h"

#include "core/coordinator_event_helpers.h"
#include "support/log.h"

namespace velloran::core {

StateGuard::~StateGuard() {
  auto guard = registry_->lock();
  if (!guard) return;
  auto* flags = hook_flags(**guard);
  if (!flags) return;
  if (reset_recording_) {
    flags->recording_active.store(false);
    log::debug("core::coordinator", "StateGuard: Reset recording state to false");
  }
  if (reset_processing_) {
    flags->processing_active.store(false);
    log::debug("core::coordinator", "StateGuard: Reset processing state to false");
  }
}

}  // namespace velloran::core
