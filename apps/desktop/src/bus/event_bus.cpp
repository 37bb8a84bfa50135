#include "bus/event_bus.h"

#include <utility>

namespace velloran::bus {

Expected<void, ServiceError> send_event(const EventSender& sender, AppEvent event) {
  if (!sender.send(std::move(event))) return std::unexpected(ServiceError::closed_channel());
  return {};
}

EventBus::EventBus() : EventBus(support::Channel<AppEvent>::create()) {}

EventBus::EventBus(std::pair<EventSender, EventReceiver> ends)
    : sender_(std::move(ends.first)),
      receiver_(std::make_shared<GuardedEventReceiver>(std::move(ends.second))) {}

Expected<void, ServiceError> EventBus::send_event(AppEvent event) const {
  return bus::send_event(sender_, std::move(event));
}

EventBus new_event_channel() { return EventBus(); }

}  // namespace velloran::bus
