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

struct CommandRow {
  CommandId id;
  std::span<const DeclaredInput> inputs;
  CommandBody body;
  // Runs as a task of the task runtime instead of on the calling (main) thread.
  bool asynchronous = false;
};

const CommandRow& command_row(CommandId id);

}  // namespace velloran::commands
