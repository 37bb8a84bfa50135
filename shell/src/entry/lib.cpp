#include "lib.h"

#include "coordinator/coordinator_exit.h"
#include "coordinator/coordinator_state.h"
#include "root/quit_requested.h"
#include "support/log.h"
#include "ui_bridge/ui_bridge.h"

namespace velloran::shell::entry {

framework::RunEventHandler run_event_handler(std::function<void()> on_final_exit) {
  return [on_final_exit = std::move(on_final_exit)](framework::App& app, framework::RunEvent& event) {
    if (auto* request = std::get_if<framework::ExitRequested>(&event)) {
      if (!quit_requested().load()) request->prevent_exit();
      return;
    }
    if (on_final_exit) on_final_exit();
    coordinator::shut_down_coordinator_on_exit(app.state<coordinator::CoordinatorState>());
    coordinator::end_event_loop_on_exit(app.state<coordinator::EventLoopThread>());
    // After the coordinator: no state comes in any more to start a hide.
    ui_bridge::stop_ui_bridge_threads();
    log::flush();
  };
}

}  // namespace velloran::shell::entry
