#pragma once
// The portable parts of the process entry: what the running application does on exit requests,
// and the stand-in setup.

#include <memory>
#include <string>
#include <vector>

#include "bus/event_bus.h"
#include "framework/app.h"
#include "framework/run_event.h"

namespace velloran::shell {

// Refuses every exit request until Quit was chosen; on the final exit shuts the managed
// coordinator down and flushes the log.
framework::RunEventHandler run_event_handler();

// Until the setup sequence exists: the event bus goes into managed state.
std::expected<void, std::string> setup_stand_in(const framework::AppHandle& app, std::shared_ptr<bus::EventBus> bus);

}  // namespace velloran::shell
