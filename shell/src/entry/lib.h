#pragma once
// The portable parts of the process entry: what the running application does on exit requests.
// The setup sequence is setup/setup_hook.h, the second-instance answer window_policy/window_policy.h.

#include <functional>

#include "framework/app.h"
#include "framework/run_event.h"

namespace velloran::shell::entry {

// Refuses every exit request until Quit was chosen; on the final exit runs on_final_exit, then
// shuts the managed coordinator down (waiting a bounded time for its lock), ends its event
// loop, stops the ui bridge's threads, and flushes the log.
framework::RunEventHandler run_event_handler(std::function<void()> on_final_exit = {});

}  // namespace velloran::shell::entry
