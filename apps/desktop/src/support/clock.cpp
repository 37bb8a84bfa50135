#include "support/clock.h"

#include <thread>

namespace velloran::support {

SystemClock& SystemClock::instance() {
  static SystemClock clock;
  return clock;
}

void SystemClock::sleep_for(std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace velloran::support
