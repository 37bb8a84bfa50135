#include "support/clock.h"

#include <thread>

namespace velloran::support {

SystemClock& SystemClock::instance() {
  static SystemClock clock;
  return clock;
}

void SystemClock::sleep_for(std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); }

ManualClock::ManualClock(std::chrono::system_clock::time_point start) : steady_(), system_(start) {}

std::chrono::steady_clock::time_point ManualClock::steady_now() const {
  std::lock_guard lock(mutex_);
  return steady_;
}

std::chrono::system_clock::time_point ManualClock::system_now() const {
  std::lock_guard lock(mutex_);
  return system_;
}

void ManualClock::advance(std::chrono::nanoseconds duration) {
  std::lock_guard lock(mutex_);
  steady_ += duration;
  system_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(duration);
}

void ManualClock::set_system_now(std::chrono::system_clock::time_point now) {
  std::lock_guard lock(mutex_);
  system_ = now;
}

}  // namespace velloran::support
