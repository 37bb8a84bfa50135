// After the paste keystroke the clipboard (and the primary selection, where the paste used it)
// gets its previous text back, but not before the target application has had time to read it,
// and never over something the user copied or selected since.

#include <chrono>
#include <cstdint>

#include "services/clipboard_access.h"
#include "services/log_targets.h"
#include "services/smart_insert.h"
#include "support/log.h"

namespace velloran::services {

namespace {

constexpr std::string_view kTarget = kSmartInsertLogTarget;
constexpr std::chrono::milliseconds kEarliestRestore{250};
constexpr std::chrono::milliseconds kRestoreTimeout{1200};
constexpr std::chrono::milliseconds kPollInterval{25};
constexpr std::uint32_t kRequiredMismatchStreak = 1;

}  // namespace

void SmartInsertService::restore_selection(const Selection& selection, std::string_view inserted,
                                           const std::string& saved,
                                           std::chrono::steady_clock::time_point pressed_at) {
  auto& clock = *desktop_.clock;
  const std::string_view name = selection.name;
  std::uint32_t mismatch_streak = 0;
  for (;;) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock.steady_now() - pressed_at);
    const auto wait_ms = elapsed.count();
    const bool timed_out = elapsed >= kRestoreTimeout;
    const auto log_timeout = [&] { log::info(kTarget, "SmartInsertService: {}_restore=timeout wait_ms={}", name, wait_ms); };
    auto current = read_clipboard_text(selection.board);
    if (!current) {
      if (timed_out) return log_timeout();
      log::info(kTarget,
                "SmartInsertService: {0}_restore=skipped(user_changed_{0}) wait_ms={1} "
                "reason=clipboard_unavailable err={2}",
                name, wait_ms, current.error());
      return;
    }
    if (*current != inserted) {
      if (mismatch_streak < UINT32_MAX) ++mismatch_streak;
      if (timed_out) return log_timeout();
      // The streak always reaches the required one here; the wait ends at the first other text.
      log::info(kTarget,
                "SmartInsertService: {0}_restore=skipped(user_changed_{0}) wait_ms={1} "
                "mismatch_streak={2} required_streak={3}",
                name, wait_ms, mismatch_streak, kRequiredMismatchStreak);
      return;
    }
    mismatch_streak = 0;
    if (timed_out) return log_timeout();
    if (elapsed >= kEarliestRestore) {
      if (auto restored = write_clipboard_text(selection.board, saved))
        log::info(kTarget, "SmartInsertService: {}_restore=restored wait_ms={}", name, wait_ms);
      else
        log::warn(kTarget, "SmartInsertService: Failed to restore {} text backup: {}", name, restored.error());
      return;
    }
    clock.sleep_for(kPollInterval);
  }
}

}  // namespace velloran::services
