#include "coordinator_lock.h"

#include <fmt/format.h>

#include "root/root_log_target.h"
#include "support/log.h"

namespace velloran::shell::coordinator {

namespace {
std::string attempts_exhausted() {
  return fmt::format("Failed to lock coordinator after {} attempts. Please restart the application.", MAX_LOCK_ATTEMPTS);
}
}  // namespace

Expected<CoordinatorGuard, std::string> lock_coordinator(CoordinatorState& state) {
  for (int attempt = 1; attempt <= MAX_LOCK_ATTEMPTS; ++attempt) {
    auto taken = state.lock_with_poison_mark();
    if (!taken.poisoned) {
      if (attempt > 1) log::info(kRootLogTarget, "Successfully locked coordinator after {} attempts", attempt);
      return std::move(taken.guard);
    }
    const auto report = support::LockError{support::LockErrorKind::Poisoned}.message();
    log::error(kRootLogTarget, "Failed to lock coordinator (attempt {}/{}): {}", attempt, MAX_LOCK_ATTEMPTS, report);
    if (attempt == MAX_LOCK_ATTEMPTS) return std::unexpected(attempts_exhausted());

    log::warn(kRootLogTarget, "Attempting to recover from poisoned mutex...");
    { auto released = std::move(taken); }
    auto retaken = state.lock_with_poison_mark();
    if (!retaken.poisoned) {
      log::info(kRootLogTarget, "Mutex poison cleared successfully");
      continue;
    }
    log::warn(kRootLogTarget, "Mutex still poisoned, accessing inner value directly");
    return std::move(retaken.guard);
  }
  return std::unexpected(attempts_exhausted());
}

}  // namespace velloran::shell::coordinator
