#pragma once
// The portable parts of the process entry: what the running application does on exit requests
// and on a later start of the program. The setup sequence is setup/setup_hook.h.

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

void handle_second_instance(const framework::AppHandle& app, const std::vector<std::string>& args,
                            const std::string& cwd);

}  // namespace velloran::shell
