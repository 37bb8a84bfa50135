#include "services/clipboard_restore.h"

#include <cstdint>
#include <utility>

#include "services/clipboard_access.h"
#include "services/log_targets.h"
#include "support/log.h"

namespace velloran::services {

namespace {

constexpr std::string_view kTarget = kSmartInsertLogTarget;
constexpr std::chrono::milliseconds kEarliestRestore{250};
constexpr std::chrono::milliseconds kRestoreTimeout{1200};
// A target that is slow to ask (a busy browser, a stalled main loop) must not get the user's
// text back; one that never asks gets no more than this before the user's text returns.
constexpr std::chrono::milliseconds kLongestWaitForTheTarget{3000};
constexpr std::chrono::milliseconds kPollInterval{25};
constexpr std::uint32_t kRequiredMismatchStreak = 1;

}  // namespace

ClipboardRestore::ClipboardRestore(std::string inserted, std::chrono::steady_clock::time_point pressed_at,
                                   support::Clock& clock, std::optional<std::uint64_t> pasted_into)
    : inserted_(std::move(inserted)), pressed_at_(pressed_at), clock_(&clock), pasted_into_(pasted_into) {}

void ClipboardRestore::add(std::shared_ptr<os::Clipboard> board, std::string_view name, std::string saved) {
  selections_.push_back({std::move(board), std::string(name), std::move(saved)});
}

std::optional<std::string> RestoreHandoff::Held::users_text(const os::Clipboard* board, std::string_view current) const {
  if (current != inserted) return std::nullopt;
  for (const auto& one : saved)
    if (one.board == board) return one.text;
  return std::nullopt;
}

std::optional<RestoreHandoff::Held> RestoreHandoff::take_over() {
  std::lock_guard lock(mutex_);
  if (!std::exchange(waiting_, false)) return std::nullopt;
  return std::exchange(held_, {});
}

void ClipboardRestore::hand_over_through(std::shared_ptr<RestoreHandoff> handoff) {
  if (selections_.empty() || !handoff) return;
  std::lock_guard lock(handoff->mutex_);
  handoff->held_ = {inserted_, {}};
  for (const auto& selection : selections_) handoff->held_.saved.push_back({selection.board.get(), selection.saved});
  handoff->waiting_ = true;
  handed_over_as_ = ++handoff->published_;
  handoff_ = std::move(handoff);
}

bool ClipboardRestore::still_ours() const {
  if (!handoff_) return true;
  std::lock_guard lock(handoff_->mutex_);
  return handoff_->waiting_ && handoff_->published_ == handed_over_as_;
}

std::optional<Expected<void, std::string>> ClipboardRestore::give_back(const Selection& selection) {
  std::unique_lock<std::mutex> lock;
  if (handoff_) {
    lock = std::unique_lock(handoff_->mutex_);
    if (!handoff_->waiting_ || handoff_->published_ != handed_over_as_) return std::nullopt;
  }
  return write_clipboard_text(selection.board.get(), selection.saved);
}

void ClipboardRestore::run() {
  // The second wait mostly overlaps the first, so two restores take hardly longer than one.
  for (const auto& selection : selections_) restore(selection);
  selections_.clear();
  if (!handoff_) return;
  std::lock_guard lock(handoff_->mutex_);
  if (handoff_->published_ == handed_over_as_) handoff_->waiting_ = false;
}

// A paste reads one of the selections it was given (a terminal the primary one): taking
// either counts.
std::optional<bool> ClipboardRestore::target_has_taken() const {
  if (!pasted_into_) return std::nullopt;
  std::optional<bool> taken;
  for (const auto& selection : selections_) {
    if (auto by_target = selection.board->taken_by_owner_of(*pasted_into_)) taken = taken.value_or(false) || *by_target;
  }
  return taken;
}

void ClipboardRestore::restore(const Selection& selection) {
  auto& clock = *clock_;
  const std::string_view name = selection.name;
  std::uint32_t mismatch_streak = 0;
  for (;;) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock.steady_now() - pressed_at_);
    const auto wait_ms = elapsed.count();
    const auto log_taken_over = [&] {
      log::info(kTarget, "SmartInsertService: {}_restore=taken_over(next_insertion) wait_ms={}", name, wait_ms);
    };
    if (!still_ours()) return log_taken_over();
    // Where the clipboard can say whether the target has taken the text, the restore waits for
    // that, and a target that never asks gets its wait out and then the user's text back.
    const std::optional<bool> taken = target_has_taken();
    const bool timed_out = elapsed >= (taken.has_value() ? kLongestWaitForTheTarget : kRestoreTimeout);
    const auto log_timeout = [&] { log::info(kTarget, "SmartInsertService: {}_restore=timeout wait_ms={}", name, wait_ms); };
    auto current = read_clipboard_text(selection.board.get());
    if (!current) {
      if (timed_out) return log_timeout();
      log::info(kTarget,
                "SmartInsertService: {0}_restore=skipped(user_changed_{0}) wait_ms={1} "
                "reason=clipboard_unavailable err={2}",
                name, wait_ms, current.error());
      return;
    }
    if (*current != inserted_) {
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
    if (timed_out && !taken.has_value()) return log_timeout();
    if (timed_out || (elapsed >= kEarliestRestore && taken != false)) {
      if (taken == false)
        log::info(kTarget, "SmartInsertService: {}_restore: the target did not ask for the text within {} ms", name,
                  wait_ms);
      auto restored = give_back(selection);
      if (!restored)
        log_taken_over();
      else if (*restored)
        log::info(kTarget, "SmartInsertService: {}_restore=restored wait_ms={}", name, wait_ms);
      else
        log::warn(kTarget, "SmartInsertService: Failed to restore {} text backup: {}", name, restored->error());
      return;
    }
    clock.sleep_for(kPollInterval);
  }
}

}  // namespace velloran::services
