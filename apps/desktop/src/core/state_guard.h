#pragma once
// Clears the input-hook manager's flags when a stop leaves, whichever way it leaves.

#include "bus/registry.h"

namespace velloran::core {

class StateGuard {
 public:
  StateGuard(bus::SharedRegistry registry, bool reset_recording, bool reset_processing)
      : registry_(std::move(registry)), reset_recording_(reset_recording), reset_processing_(reset_processing) {}
  // Takes the registry lock; a poisoned one leaves the flags as they are.
  ~StateGuard();
  StateGuard(const StateGuard&) = delete;
  StateGuard& operator=(const StateGuard&) = delete;

 private:
  bus::SharedRegistry registry_;
  bool reset_recording_;
  bool reset_processing_;
};

}  // namespace velloran::core
