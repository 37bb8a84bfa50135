#include "lib.h"

#include <memory>

#include "coordinator/coordinator_exit.h"
#include "coordinator/coordinator_state.h"
#include "root/quit_requested.h"
#include "support/log.h"
#include "support/owned_threads.h"
#include "ui_bridge/ui_bridge.h"

namespace velloran::shell::entry {

framework::RunEventHandler run_event_handler(std::function<void()> on_final_exit) {
  // Held as long as the handler, which lives until the process ends: a shutdown still waiting
  // for the coordinator lock when the exit goes on ends with the process.
  auto shutdown_thread = std::make_shared<support::OwnedThreads>();
  return [on_final_exit = std::move(on_final_exit), shutdown_thread](framework::App& app, framework::RunEvent& event) {
    if (auto* request = std::get_if<framework::ExitRequested>(&event)) {
      if (!quit_requested().load()) request->prevent_exit();
      return;
    }
    if (on_final_exit) on_final_exit();
    coordinator::shut_down_coordinator_on_exit(app.state<coordinator::CoordinatorState>(), *shutdown_thread);
    coordinator::end_event_loop_on_exit(app.state<coordinator::EventLoopThread>());
    // After the coordinator: no state comes in any more to start a hide.
    ui_bridge::stop_ui_bridge_threads();
    log::flush();
  };
}

}  // namespace velloran::shell::entry
