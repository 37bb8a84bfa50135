// After the paste keystroke the clipboard gets its previous text back, but not before the
// target application has had time to read it, and never over something the user copied since.

#include <chrono>
#include <cstdint>

#include "services/clipboard_access.h"
#include "services/smart_insert.h"
#include "support/log.h"

namespace velloran::services {

namespace {

constexpr std::string_view kTarget = "marvolen::services::smart_insert";
constexpr std::chrono::milliseconds kEarliestRestore{250};
constexpr std::chrono::milliseconds kRestoreTimeout{1200};
constexpr std::chrono::milliseconds kPollInterval{25};
constexpr std::uint32_t kRequiredMismatchStreak = 1;

}  // namespace

void SmartInsertService::restore_clipboard(std::string_view inserted, const std::string& saved) {
  auto& clock = *desktop_.clock;
  const auto start = clock.steady_now();
  std::uint32_t mismatch_streak = 0;
  for (;;) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock.steady_now() - start);
    const auto wait_ms = elapsed.count();
    const bool timed_out = elapsed >= kRestoreTimeout;
    const auto log_timeout = [&] { log::info(kTarget, "SmartInsertService: clipboard_restore=timeout wait_ms={}", wait_ms); };
    auto current = read_clipboard_text(desktop_.clipboard.get());
    if (!current) {
      if (timed_out) return log_timeout();
      log::info(kTarget,
                "SmartInsertService: clipboard_restore=skipped(user_changed_clipboard) wait_ms={} "
                "reason=clipboard_unavailable err={}",
                wait_ms, current.error());
      return;
    }
    if (*current != inserted) {
      if (mismatch_streak < UINT32_MAX) ++mismatch_streak;
      if (timed_out) return log_timeout();
      // The streak always reaches the required one here; the wait ends at the first other text.
      log::info(kTarget,
                "SmartInsertService: clipboard_restore=skipped(user_changed_clipboard) wait_ms={} "
                "mismatch_streak={} required_streak={}",
                wait_ms, mismatch_streak, kRequiredMismatchStreak);
      return;
    }
    mismatch_streak = 0;
    if (timed_out) return log_timeout();
    if (elapsed >= kEarliestRestore) {
      if (auto restored = write_clipboard_text(desktop_.clipboard.get(), saved))
        log::info(kTarget, "SmartInsertService: clipboard_restore=restored wait_ms={}", wait_ms);
      else
        log::warn(kTarget, "SmartInsertService: Failed to restore clipboard text backup: {}", restored.error());
      return;
    }
    clock.sleep_for(kPollInterval);
  }
}

}  // namespace velloran::services
