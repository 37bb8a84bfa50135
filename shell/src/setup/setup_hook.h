#pragma once
// Puts the running program together once the window loop is ready: shared state, the tooltip
// window, the first window, the tray, the core's reports, the coordinator and its services,
// the start-at-sign-in entry, the hotkey and, last, the coordinator's event-loop thread. A step
// that fails is logged and skipped; only the coordinator's creation, initialization and service
// start end the start-up, with a critical error for the pages.

#include <memory>
#include <string>

#include "bus/event_bus.h"
#include "framework/app.h"
#include "setup/setup_environment.h"
#include "support/expected.h"

namespace velloran::shell::setup {

// The error is the text the framework ends the process with.
Expected<void, std::string> setup_hook(const framework::AppHandle& app, std::shared_ptr<bus::EventBus> bus,
                                            SetupEnvironment environment);

}  // namespace velloran::shell::setup
