#include "commands/dispatch.h"

#include "commands/command_table.h"
#include "framework/app.h"
#include "framework/responder.h"
#include "settings/paths.h"
#include "support/expected.h"

namespace velloran::commands {

namespace {

framework::Answer run_row(const CommandRow& row, const framework::AppHandle& app, const CommandServices& services,
                          const framework::Invocation& call) {
  const InputContext context{call.command, call, app, settings::is_portable_mode(*services.facilities.process)};
  auto inputs = resolve_inputs(row.inputs, context);
  if (!inputs) return forward_error(std::move(inputs));
  return row.body(*inputs, BodyContext{call.command, services});
}

}  // namespace

bool invoke_handler(const framework::AppHandle& app, const std::shared_ptr<const CommandServices>& services,
                    framework::Invocation& call) {
  const auto id = recognise_command(call.command);
  if (!id) return false;
  const CommandRow& row = command_row(*id);
  if (!row.asynchronous) {
    framework::answer_guarded(call.responder, [&] { return run_row(row, app, *services, call); });
    return true;
  }
  // The task keeps the call until it answers; its inputs are read when it runs. On its own
  // thread nobody else catches what the body throws.
  app->spawn([&row, app, services, task_call = std::move(call)]() mutable {
    framework::answer_guarded(task_call.responder, [&] { return run_row(row, app, *services, task_call); });
  });
  return true;
}

framework::InvokeHandler make_invoke_handler(std::weak_ptr<framework::App> app,
                                             std::shared_ptr<const CommandServices> services) {
  return [app = std::move(app), services = std::move(services)](framework::Invocation& call) {
    auto running = app.lock();
    // Without the application no command can obtain its inputs; the router answers.
    if (!running) return false;
    return invoke_handler(running, services, call);
  };
}

}  // namespace velloran::commands
