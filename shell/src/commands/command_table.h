#pragma once
// One row per command: the inputs it declares in order, its body and where it runs.

#include <span>
#include <string_view>

#include "commands/command_inputs.h"
#include "commands/command_names.h"
#include "commands/command_services.h"
#include "framework/responder.h"

namespace velloran::commands {

struct BodyContext {
  std::string_view command;
  const CommandServices& services;
};

using CommandBody = framework::Answer (*)(Inputs& inputs, const BodyContext& context);

// Where a body runs. The calling (main) thread takes only bodies that never wait; one that
// reaches the coordinator waits for its lock, which a recognition holds for seconds, so it runs
// as a task, after the coordinator commands called before it (a page that suspends the hotkey,
// changes it and resumes it needs them in that order).
enum class RunsOn { Main, Task, CoordinatorTurn };

struct CommandRow {
  CommandId id;
  std::span<const DeclaredInput> inputs;
  CommandBody body;
  RunsOn runs_on = RunsOn::Main;
};

const CommandRow& command_row(CommandId id);

}  // namespace velloran::commands
