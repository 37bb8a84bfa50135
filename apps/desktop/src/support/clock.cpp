#include "support/clock.h"

#include <condition_variable>
#include <mutex>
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

}  // namespace velloran::support
