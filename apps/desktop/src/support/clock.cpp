#include "support/clock.h"

#include <condition_variable>
#include <thread>

namespace velloran::support {

SystemClock& SystemClock::instance() {
  static SystemClock clock;
  return clock;
}

bool Clock::sleep_unless_stopped(std::chrono::nanoseconds duration, const std::stop_token& stop) {
  if (stop.stop_requested()) return false;
  sleep_for(duration);
  return !stop.stop_requested();
}

void SystemClock::sleep_for(std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); }

bool SystemClock::sleep_unless_stopped(std::chrono::nanoseconds duration, const std::stop_token& stop) {
  // Nothing but the stop ends the wait early.
  std::mutex mutex;
  std::condition_variable_any stopped;
  std::unique_lock lock(mutex);
  stopped.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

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
