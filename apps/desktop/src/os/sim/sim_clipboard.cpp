#include "os/sim/sim_clipboard.h"

#include <algorithm>

namespace velloran::os::sim {

SimClipboard::SimClipboard(support::Clock& clock) : clock_(clock) {}

std::optional<ClipboardFailure> SimClipboard::open() {
  std::chrono::nanoseconds delay;
  {
    std::lock_guard lock(mutex_);
    delay = access_delay_;
  }
  if (delay.count() > 0) clock_.sleep_for(delay);
  for (int attempt = 1;; ++attempt) {
    {
      std::lock_guard lock(mutex_);
      if (failure_) return failure_;
      if (busy_attempts_ == 0) break;
      --busy_attempts_;
      if (attempt == kOpenAttempts) return ClipboardFailure{ClipboardFailure::Kind::HeldByAnotherParty};
    }
    clock_.sleep_for(kOpenRetryDelay);
  }
  std::lock_guard lock(mutex_);
  const auto now = clock_.steady_now();
  std::ranges::stable_sort(scheduled_, {}, &ScheduledCopy::at);
  while (!scheduled_.empty() && scheduled_.front().at <= now) {
    auto& copy = scheduled_.front();
    holds_ = copy.text ? Holds::Text : Holds::Other;
    text_ = copy.text.value_or("");
    scheduled_.erase(scheduled_.begin());
  }
  return std::nullopt;
}

void SimClipboard::record(Access::Kind kind, std::string text, bool succeeded) {
  std::lock_guard lock(mutex_);
  accesses_.push_back({kind, std::move(text), succeeded, clock_.steady_now()});
}

Expected<std::string, ClipboardFailure> SimClipboard::read_text() {
  if (auto failure = open()) {
    record(Access::Kind::Read, {}, false);
    return std::unexpected(*failure);
  }
  std::optional<std::string> found = text();
  record(Access::Kind::Read, found.value_or(""), found.has_value());
  if (!found) return std::unexpected(ClipboardFailure{ClipboardFailure::Kind::NoText});
  return *found;
}

Expected<void, ClipboardFailure> SimClipboard::write_text(std::string_view text) {
  if (auto failure = open()) {
    record(Access::Kind::Write, {}, false);
    return std::unexpected(*failure);
  }
  bool refused;
  {
    std::lock_guard lock(mutex_);
    refused = refuse_writes_;
    if (!refused) {
      holds_ = Holds::Text;
      text_ = std::string(text);
    }
  }
  record(Access::Kind::Write, refused ? std::string() : std::string(text), !refused);
  if (refused)
    return std::unexpected(ClipboardFailure{ClipboardFailure::Kind::Other, std::string(kRefusedWriteDescription)});
  return {};
}

void SimClipboard::set_text(std::string text) {
  std::lock_guard lock(mutex_);
  holds_ = Holds::Text;
  text_ = std::move(text);
}

void SimClipboard::set_non_text() {
  std::lock_guard lock(mutex_);
  holds_ = Holds::Other;
  text_.clear();
}

void SimClipboard::clear() {
  std::lock_guard lock(mutex_);
  holds_ = Holds::Nothing;
  text_.clear();
}

std::optional<std::string> SimClipboard::text() const {
  std::lock_guard lock(mutex_);
  if (holds_ != Holds::Text) return std::nullopt;
  return text_;
}

bool SimClipboard::holds_non_text() const {
  std::lock_guard lock(mutex_);
  return holds_ == Holds::Other;
}

void SimClipboard::set_busy_for(int attempts) {
  std::lock_guard lock(mutex_);
  busy_attempts_ = std::max(0, attempts);
}

void SimClipboard::refuse_writes(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_writes_ = refuse;
}

void SimClipboard::fail_with(std::optional<ClipboardFailure> failure) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(failure);
}

void SimClipboard::copy_at(std::chrono::steady_clock::time_point at, std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  scheduled_.push_back({at, std::move(text)});
}

void SimClipboard::set_access_delay(std::chrono::nanoseconds delay) {
  std::lock_guard lock(mutex_);
  access_delay_ = delay;
}

std::vector<SimClipboard::Access> SimClipboard::accesses() const {
  std::lock_guard lock(mutex_);
  return accesses_;
}

}  // namespace velloran::os::sim
