#include "lib.h"

#include "coordinator/coordinator_exit.h"
#include "coordinator/coordinator_state.h"
#include "root/quit_requested.h"
#include "support/log.h"

namespace velloran::shell::entry {

framework::RunEventHandler run_event_handler() {
  return [](framework::App& app, framework::RunEvent& event) {
    if (auto* request = std::get_if<framework::ExitRequested>(&event)) {
      if (!quit_requested().load()) request->prevent_exit();
      return;
    }
    coordinator::shut_down_coordinator_on_exit(app.state<coordinator::CoordinatorState>());
    coordinator::end_event_loop_on_exit(app.state<coordinator::EventLoopThread>());
    log::flush();
  };
}

}  // namespace velloran::shell::entry
