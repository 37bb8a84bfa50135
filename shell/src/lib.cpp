#include "lib.h"

#include "coordinator_exit.h"
#include "coordinator_state.h"
#include "quit_requested.h"
#include "root_log_target.h"
#include "support/log.h"

namespace velloran::shell {

framework::RunEventHandler run_event_handler() {
  return [](framework::App& app, framework::RunEvent& event) {
    if (auto* request = std::get_if<framework::ExitRequested>(&event)) {
      if (!quit_requested().load()) request->prevent_exit();
      return;
    }
    shut_down_coordinator_on_exit(app.state<CoordinatorState>());
    log::flush();
  };
}

std::expected<void, std::string> setup_stand_in(const framework::AppHandle& app, std::shared_ptr<bus::EventBus> bus) {
  app->manage(std::move(bus));
  return {};
}

}  // namespace velloran::shell
