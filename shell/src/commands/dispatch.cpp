#include "commands/dispatch.h"

#include <utility>

#include "commands/command_table.h"
#include "framework/app.h"
#include "framework/main_thread.h"
#include "framework/responder.h"
#include "settings/paths.h"
#include "support/expected.h"
#include "support/turn_order.h"

namespace velloran::commands {

namespace {

framework::Answer run_row(const CommandRow& row, const framework::AppHandle& app, const CommandServices& services,
                          const framework::Invocation& call) {
  const InputContext context{call.command, call, app, settings::is_portable_mode(*services.facilities.process)};
  auto inputs = resolve_inputs(row.inputs, context);
  if (!inputs) return forward_error(std::move(inputs));
  return row.body(*inputs, BodyContext{call.command, services});
}

// True when the call was taken: it is then answered exactly once, now or when its task ends.
bool invoke_handler(const framework::AppHandle& app, const std::shared_ptr<const CommandServices>& services,
                    support::TurnOrder& coordinator_turns, framework::Invocation& call) {
  const auto id = recognise_command(call.command);
  if (!id) return false;
  const CommandRow& row = command_row(*id);
  if (row.runs_on == RunsOn::Main) {
    framework::require_main_thread();
    framework::answer_guarded(call.responder, [&] { return run_row(row, app, *services, call); });
    return true;
  }
  // Taken here, on the calling thread, so the turns follow the order of the calls.
  std::shared_ptr<const support::TurnOrder::Turn> turn;
  if (row.runs_on == RunsOn::CoordinatorTurn)
    turn = std::make_shared<const support::TurnOrder::Turn>(coordinator_turns.take());
  // The task keeps the call until it answers; its inputs are read when it runs. On its own
  // thread nobody else catches what the body throws. A task that never runs lets its turn go.
  app->spawn([&row, app, services, task_call = std::move(call), turn = std::move(turn)]() mutable {
    if (turn) turn->wait();
    framework::answer_guarded(task_call.responder, [&] { return run_row(row, app, *services, task_call); });
  });
  return true;
}

}  // namespace

framework::InvokeHandler make_invoke_handler(std::weak_ptr<framework::App> app,
                                             std::shared_ptr<const CommandServices> services) {
  return [app = std::move(app), services = std::move(services),
          turns = std::make_shared<support::TurnOrder>()](framework::Invocation& call) {
    auto running = app.lock();
    // Without the application no command can obtain its inputs; the router answers.
    if (!running) return false;
    return invoke_handler(running, services, *turns, call);
  };
}

}  // namespace velloran::commands
