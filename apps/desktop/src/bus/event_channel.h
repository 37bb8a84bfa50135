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
using GuardedEventReceiver = support::Guarded<EventReceiver, support::LockRank::EventReceiver>;
using SharedEventReceiver = std::shared_ptr<GuardedEventReceiver>;

}  // namespace velloran::bus
