#pragma once
// The scheduled update check's start, with the update services of the composition root.

#include <memory>

#include "commands/update_commands.h"
#include "coordinator/coordinator_state.h"
#include "framework/app.h"

namespace velloran::shell::setup {

// Services without a clock (the tests' environments) start no schedule.
void start_auto_update_checker(const framework::AppHandle& app, const std::shared_ptr<coordinator::CoordinatorState>& coordinator,
                               const commands::UpdateServices& services);

}  // namespace velloran::shell::setup
