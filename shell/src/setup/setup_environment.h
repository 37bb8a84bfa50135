#pragma once
// What the setup sequence is put together from, so tests can make each step fail: the two
// settings loads, the log files, the coordinator's creation, initialization and service start,
// the start-at-sign-in entry's store, the tray's environment and how the event-loop thread
// starts on its owner. The real one comes from system_setup_environment (setup/system_setup.h).

#include <functional>
#include <memory>

#include "bus/event_bus.h"
#include "commands/update_commands.h"
#include "core/coordinator/coordinator.h"
#include "coordinator/coordinator_event_loop.h"
#include "errors.h"
#include "os/facilities.h"
#include "settings/app_settings.h"
#include "settings/settings_file.h"
#include "support/clock.h"
#include "tray/tray_environment.h"

namespace velloran::shell::setup {

using CoordinatorFactory = std::function<AppResult<std::unique_ptr<core::coordinator::ApplicationCoordinator>>(
    settings::AppSettings settings, std::shared_ptr<bus::EventBus> bus)>;
using CoordinatorStep = std::function<AppResult<void>(core::coordinator::ApplicationCoordinator& coordinator)>;

struct SetupEnvironment {
  std::function<AppResult<settings::SettingsLoad>()> load_settings;
  std::function<Expected<void, std::string>()> init_log_files;
  CoordinatorFactory create_coordinator;
  CoordinatorStep initialize_coordinator = [](core::coordinator::ApplicationCoordinator& c) { return c.initialize(); };
  CoordinatorStep start_services = [](core::coordinator::ApplicationCoordinator& c) { return c.start_services(); };
  // Where the start-at-sign-in entry is read and written.
  os::Facilities facilities;
  tray::TrayEnvironment tray;
  // Starts the event loop on its owner's thread.
  coordinator::ThreadStarter start_thread = coordinator::start_owned_thread;
  // The event loop's waits.
  support::Clock* clock = &support::SystemClock::instance();
  // The scheduled update check's; without a clock no schedule starts.
  commands::UpdateServices updates;
};

}  // namespace velloran::shell::setup
