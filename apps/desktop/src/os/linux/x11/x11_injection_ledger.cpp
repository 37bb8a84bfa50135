#include "os/linux/x11/x11_injection_ledger.h"

namespace velloran::os::linux_os {

InjectionLedger::InjectionLedger(const support::Clock& clock, std::chrono::milliseconds expiry)
    : clock_(clock), expiry_(expiry) {}

void InjectionLedger::record(unsigned keycode, bool down) {
  std::lock_guard lock(mutex_);
  entries_.push_back({keycode, down, clock_.steady_now()});
}

void InjectionLedger::withdraw_newest() {
  std::lock_guard lock(mutex_);
  if (!entries_.empty()) entries_.pop_back();
}

bool InjectionLedger::claim(unsigned keycode, bool down) {
  std::lock_guard lock(mutex_);
  const auto now = clock_.steady_now();
  while (!entries_.empty() && now - entries_.front().sent_at >= expiry_) entries_.pop_front();
  if (entries_.empty() || entries_.front().keycode != keycode || entries_.front().down != down) return false;
  entries_.pop_front();
  return true;
}

}  // namespace velloran::os::linux_os
