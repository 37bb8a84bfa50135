#include "core/coordinator/event_loop_step.h"

#include <fmt/format.h>

namespace velloran::core::coordinator {

AppResult<EventLoopStep> run_event_loop_step(const bus::SharedEventReceiver& receiver, std::chrono::milliseconds wait,
                                             const std::function<void(bus::AppEvent)>& handle) {
  Expected<bus::AppEvent, support::RecvTimeoutError> received = std::unexpected(support::RecvTimeoutError::Timeout);
  {
    auto guard = receiver->lock();
    if (!guard)
      return std::unexpected(AppError::platform(fmt::format("Failed to lock event receiver: {}", guard.error().message())));
    received = (*guard)->recv_timeout(wait);
  }
  if (received) {
    handle(std::move(*received));
    return EventLoopStep::Handled;
  }
  return received.error() == support::RecvTimeoutError::Timeout ? EventLoopStep::NoEvent : EventLoopStep::Disconnected;
}

bool wait_for_event(const bus::SharedEventReceiver& receiver, std::chrono::milliseconds limit) {
  auto guard = receiver->lock();
  return !guard || (*guard)->wait_ready(limit);
}

}  // namespace velloran::core::coordinator
