#pragma once
// X11 carries no tag on a synthetic key event, and XTest's events look alike whoever sent
// them. So what our synthetic input sends is written down here first, and the hook takes an
// XTest event as ours when it matches the oldest entry still fresh.

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>

#include "support/clock.h"

namespace velloran::os::linux_os {

class InjectionLedger {
 public:
  explicit InjectionLedger(const support::Clock& clock = support::SystemClock::instance(),
                           std::chrono::milliseconds expiry = std::chrono::seconds(1));

  void record(unsigned keycode, bool down);
  // Takes back the newest entry, for an event that could not be sent.
  void withdraw_newest();
  // True, and the entry is used up, when the event matches the oldest fresh entry. Entries
  // older than the expiry were lost on the way and are dropped.
  bool claim(unsigned keycode, bool down);

 private:
  struct Entry {
    unsigned keycode;
    bool down;
    std::chrono::steady_clock::time_point sent_at;
  };
  const support::Clock& clock_;
  std::chrono::milliseconds expiry_;
  std::mutex mutex_;
  std::deque<Entry> entries_;
};

}  // namespace velloran::os::linux_os
