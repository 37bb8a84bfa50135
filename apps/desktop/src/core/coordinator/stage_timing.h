#pragma once
// Whole milliseconds of the monotonic clock between two instants, rounded down, as the
// stage-timing log lines print them.

#include <chrono>
#include <cstdint>

#include "support/clock.h"

namespace velloran::core::coordinator {

inline std::uint64_t elapsed_ms(const support::Clock& clock, std::chrono::steady_clock::time_point since) {
  auto elapsed = clock.steady_now() - since;
  if (elapsed.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace velloran::core::coordinator
