#pragma once
// The one event channel of the process: many senders, one consumer (the coordinator's event
// loop). The bus keeps a sending end itself, so while it exists the receiver never sees the
// channel disconnected.

#include <memory>
#include <utility>

#include "bus/event_channel.h"
#include "bus/events.h"
#include "errors.h"

namespace velloran::bus {

// Queues the event without blocking; fails with "sending on a closed channel" when the
// receiving end is gone, and the event is dropped.
Expected<void, ServiceError> send_event(const EventSender& sender, AppEvent event);

class EventBus {
 public:
  EventBus();

  Expected<void, ServiceError> send_event(AppEvent event) const;

  const EventSender& sender() const { return sender_; }
  // The consumer locks it for one timed receive and releases it before handling the event.
  const SharedEventReceiver& receiver() const { return receiver_; }

 private:
  explicit EventBus(std::pair<EventSender, EventReceiver> ends);
  EventSender sender_;
  SharedEventReceiver receiver_;
};

// A new bus; the shell makes one at start-up and shares it.
EventBus new_event_channel();

}  // namespace velloran::bus
