#pragma once
// The shell's windows as it starts them (the framework's overlay and the tooltip), with a test's
// work running beside its main loop, which ends after it; a loop that never ends fails instead.

#include <functional>

#include "framework/app.h"

namespace velloran::framework::gtk {

void run_shell_beside(const std::function<void(App&)>& work, unsigned run_limit_seconds = 200);

}  // namespace velloran::framework::gtk
