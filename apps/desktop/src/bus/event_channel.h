#pragma once
// The two ends of the event channel, named apart from the bus so that a holder of an end need
// not see the bus or the events' fields.

#include <memory>

#include "bus/app_event.h"
#include "support/channel.h"
#include "support/guarded.h"

namespace velloran::bus {

using EventSender = support::Channel<AppEvent>::Sender;
using EventReceiver = support::Channel<AppEvent>::Receiver;
using SharedEventReceiver = std::shared_ptr<support::Guarded<EventReceiver>>;

}  // namespace velloran::bus
