#include "setup/system_setup.h"

#include <iostream>
#include <system_error>
#include <thread>

#include "commands/content_places.h"
#include "core/coordinator/coordinator_environment.h"
#include "logging/build_info.h"
#include "logging/log_files.h"
#include "core/audio_service/capture_session.h"
#include "notifications.h"
#include "os/linux/libnotify_toast_notifier.h"
#include "platform/windows/autostart.h"
#include "framework/updater/updater.h"
#include "framework/updater/updater_config.h"
#include "os/linux/process.h"
#include "os/linux/registry.h"
#include "platform/windows/visualizer.h"
#include "settings/paths.h"
#include "support/expected.h"
#include "tray/tray.h"

namespace velloran::shell::setup {

namespace {

// The update check of the build's updater settings, the tray following what it stores.
commands::UpdateServices system_update_services(const core::SystemEnvironment& system) {
  commands::UpdateServices services;
  services.make_updater = commands::framework_updater_factory(
      framework::updater::updater_config_from_build_settings(),
      {std::make_shared<os::linux_os::LinuxProcessInfo>(), settings::is_portable_mode(), std::nullopt});
  services.is_portable_mode = [] { return settings::is_portable_mode(); };
  services.refresh_tray_state = tray::refresh_tray_state;
  services.clock = system.clock;
  return services;
}

}  // namespace

SetupEnvironment system_setup_environment(const core::SystemEnvironment& system) {
  SetupEnvironment environment;
  environment.load_settings = [facilities = system.facilities] {
    return settings::load_settings_at_start(*facilities.environment, *facilities.process, *facilities.file_trust);
  };
  environment.init_log_files = [files = logging::LogFiles(system.data_dir_source(), *system.clock)] {
    return files.init_log_files(std::cerr);
  };
  environment.create_coordinator = [coordinator = core::system_coordinator_environment(system)](
                                        settings::AppSettings settings, std::shared_ptr<bus::EventBus> bus) {
    return core::coordinator::ApplicationCoordinator::create(std::move(settings), std::move(bus), coordinator);
  };
  environment.facilities = system.facilities;
  environment.tray = tray::system_tray_environment(os::linux_os::gtk_settings_file(*system.facilities.environment));
  environment.tray.clock = system.clock;
  environment.tray.clipboard = system.desktop.clipboard;
  environment.tray.read_history =
      tray::recent_history_reader({system.facilities.environment, system.facilities.process, system.clock,
                                   system.facilities.file_trust});
  environment.clock = system.clock;
  environment.updates = system_update_services(system);
  return environment;
}

std::shared_ptr<const commands::CommandServices> system_command_services(
    const core::SystemEnvironment& system, std::optional<std::filesystem::path> active_log_file) {
  auto services = std::make_shared<commands::CommandServices>();
  services->facilities = system.facilities;
  services->audio_host = system.audio.audio_host;
  services->clock = system.clock;
  services->app_data_dir = system.data_dir_source();
  services->diagnostics = std::make_shared<logging::DiagnosticsExporter>(
      logging::system_diagnostics_sources(system, std::move(active_log_file)));
  services->updates = system_update_services(system);
  services->support_recipient = std::string(logging::support_address());
  services->startup_entry.set = [facilities = system.facilities](bool enabled) -> Expected<void, std::string> {
    auto written = platform::windows::set_autostart(facilities, enabled);
    if (!written) return std::unexpected(written.error().message());
    return {};
  };
  services->startup_entry.is_enabled = [facilities = system.facilities]() -> Expected<bool, std::string> {
    auto enabled = platform::windows::is_autostart_enabled(facilities);
    if (!enabled) return std::unexpected(enabled.error().message());
    return *enabled;
  };
  return services;
}

void install_system_desktop_services(const core::SystemEnvironment& system) {
  velloran::notifications::set_toast_notifier(std::make_shared<os::linux_os::LibnotifyToastNotifier>());
  platform::windows::configure_visualizer({.windows = system.desktop.layered_windows,
                                           .clock = system.clock,
                                           .microphone_level = core::audio_service::current_mic_level});
}

}  // namespace velloran::shell::setup
