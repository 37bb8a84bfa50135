#pragma once
// One step of the bus consumer: a timed receive under the receiver lock, released before the
// event is handled.

#include <chrono>
#include <functional>

#include "bus/event_bus.h"
#include "errors.h"

namespace velloran::core::coordinator {

enum class EventLoopStep { Handled, NoEvent, Disconnected };

// Waits at most `wait` and hands an event that came to `handle`. Disconnected once every
// sender is gone; fails when the receiver lock is poisoned. A zero wait only looks.
AppResult<EventLoopStep> run_event_loop_step(const bus::SharedEventReceiver& receiver, std::chrono::milliseconds wait,
                                             const std::function<void(bus::AppEvent)>& handle);

// Blocks until an event is queued or every sender is gone, at most `limit`, taking nothing, so
// a consumer can sleep without holding the locks the step itself needs. False when the limit
// passed with nothing to do; a poisoned receiver lock answers true at once: the step reports it.
bool wait_for_event(const bus::SharedEventReceiver& receiver, std::chrono::milliseconds limit);

}  // namespace velloran::core::coordinator
