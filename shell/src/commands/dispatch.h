#pragma once
// The application's one command handler: recognises the program's commands, obtains their
// inputs, runs their bodies and answers the page; other names are left to the framework.

#include <memory>

#include "commands/command_services.h"
#include "framework/app_handle.h"
#include "framework/command_router.h"
#include "framework/invocation.h"

namespace velloran::commands {

// The handler for the router; it holds the application weakly (the application owns it). A
// call it takes is answered exactly once: on the calling thread, or when its task ends (the
// bodies that wait, among them every one that reaches the coordinator, run as tasks).
framework::InvokeHandler make_invoke_handler(std::weak_ptr<framework::App> app,
                                             std::shared_ptr<const CommandServices> services);

}  // namespace velloran::commands
