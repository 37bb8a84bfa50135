#pragma once
// The application's one command handler: recognises the program's commands, obtains their
// inputs, runs their bodies and answers the page; other names are left to the framework.

#include <memory>

#include "commands/command_services.h"
#include "framework/app_handle.h"
#include "framework/command_router.h"
#include "framework/invocation.h"

namespace velloran::commands {

// True when the call was taken: it is then answered exactly once, now or, for the two
// asynchronous commands, when their task ends.
bool invoke_handler(const framework::AppHandle& app, const std::shared_ptr<const CommandServices>& services,
                    framework::Invocation& call);

// The handler for the router; it holds the application weakly (the application owns it).
framework::InvokeHandler make_invoke_handler(std::weak_ptr<framework::App> app,
                                             std::shared_ptr<const CommandServices> services);

}  // namespace velloran::commands
