#pragma once
// One step of the bus consumer: a timed receive under the receiver lock, released before the
// event is handled.

#include <chrono>
#include <functional>

#include "bus/event_bus.h"
#include "errors.h"

namespace velloran::core {

enum class EventLoopStep { Continue, Disconnected };

// Waits at most `wait` and hands an event that came to `handle`. Disconnected once every
// sender is gone; fails when the receiver lock is poisoned.
AppResult<EventLoopStep> run_event_loop_step(const bus::SharedEventReceiver& receiver, std::chrono::milliseconds wait,
                                             const std::function<void(bus::AppEvent)>& handle);

}  // namespace velloran::core
