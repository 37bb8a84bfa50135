#pragma once

#include <stdexcept>

#include "support/guarded.h"

namespace velloran::core::testing {

// Leaves the lock poisoned, as a holder that failed inside would.
template <typename T, support::LockRank R>
void poison(support::Guarded<T, R>& guarded) {
  try {
    auto guard = guarded.lock();
    throw std::runtime_error("failed while holding the lock");
  } catch (const std::runtime_error&) {
  }
}

}  // namespace velloran::core::testing
