#pragma once
// The scheduled update check's start. Until the update check is built in there is no schedule:
// nothing is started.

#include <memory>

#include "coordinator_state.h"
#include "framework/app.h"

namespace velloran::shell::setup {

void start_auto_update_checker(const framework::AppHandle& app, const std::shared_ptr<CoordinatorState>& coordinator);

}  // namespace velloran::shell::setup
