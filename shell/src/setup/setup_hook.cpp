#include "setup/setup_hook.h"

#include "root/app_handle_slot.h"
#include "coordinator/coordinator_event_loop.h"
#include "core/ui_callback.h"
#include "commands/hotkey/initialize_hotkeys.h"
#include "coordinator/hotkey_runtime_ready.h"
#include "ui_bridge/lib_visualizer_init.h"
#include "notifications/notifications.h"
#include "root/root_log_target.h"
#include "setup/autostart_sync.h"
#include "setup/settings_reset.h"
#include "setup/startup_decision.h"
#include "setup/tooltip_window.h"
#include "commands/update_commands.h"
#include "window_policy/window_policy.h"
#include "support/log.h"
#include "tray/tray.h"
#include "ui_bridge/ui_bridge.h"

namespace velloran::shell::setup {

using coordinator::hotkey_runtime_ready;

namespace {

struct FailureRow {
  std::string_view text;
  std::string_view title;
  std::string_view message;
};

constexpr FailureRow kCreateFailed{"Failed to create ApplicationCoordinator: {}", "Initialization Error",
                                   "Velloran failed to start. Please restart the application."};
constexpr FailureRow kInitializeFailed{"Failed to initialize ApplicationCoordinator: {}", "Initialization Error",
                                       "Velloran failed to initialize services. Please restart the application."};
constexpr FailureRow kStartFailed{"Failed to start ApplicationCoordinator services: {}", "Service Startup Error",
                                  "Velloran failed to start services. ESC cancellation may not work."};

std::unexpected<std::string> fail_setup(const framework::AppHandle& app, const FailureRow& row, const AppError& error) {
  std::string text = fmt::format(fmt::runtime(row.text), error.message());
  log::error(kRootLogTarget, "{}", text);
  notifications::emit_critical_error(app, std::string(row.title), std::string(row.message), text);
  return std::unexpected(error.message());
}

// What the first load of a start gave; it is the one that meets a file it cannot use.
struct StartSettings {
  settings::AppSettings settings;
  // The file was found unusable: the rest of the start takes this record, since the file holds
  // only the plain defaults, or still the damage when it could not be read or moved aside.
  bool reset = false;
};

StartSettings settings_for_decision(const SetupEnvironment& environment) {
  auto loaded = environment.load_settings();
  if (!loaded) {
    log::error(kRootLogTarget, "Failed to load settings for startup check: {}", loaded.error());
    return {settings::AppSettings::default_settings(), false};
  }
  follow_settings_reset(*loaded, environment.facilities);
  log::info(kRootLogTarget, "Startup Settings Loaded: onboarding_completed={}, start_hidden={}",
            loaded->settings.onboarding_completed, loaded->settings.start_hidden);
  return {std::move(loaded->settings), loaded->unusable.has_value()};
}

// The later loads of the start.
AppResult<settings::AppSettings> load_again(const SetupEnvironment& environment, const StartSettings& first) {
  if (first.reset) return first.settings;
  auto loaded = environment.load_settings();
  if (!loaded) return forward_error(std::move(loaded));
  return std::move(loaded->settings);
}

settings::AppSettings settings_for_coordinator(const SetupEnvironment& environment, const StartSettings& first) {
  auto loaded = load_again(environment, first);
  if (!loaded) {
    log::error(kRootLogTarget, "Failed to load settings: {}", loaded.error());
    log::info(kRootLogTarget, "Using default settings as fallback");
    return settings::AppSettings::default_settings();
  }
  log::info(kRootLogTarget, "Settings loaded successfully");
  return std::move(*loaded);
}

}  // namespace

Expected<void, std::string> setup_hook(const framework::AppHandle& app, std::shared_ptr<bus::EventBus> bus,
                                            SetupEnvironment environment) {
  log::info(kRootLogTarget, "Starting application setup");
  app->manage(bus);
  if (auto logging = environment.init_log_files(); !logging)
    log::error(kRootLogTarget, "Failed to initialize logging: {}", logging.error());
  // A poisoned slot stays as it is.
  if (auto slot = shell::app_handle_slot().lock()) **slot = app;

  const auto startup = settings_for_decision(environment);
  hotkey_runtime_ready() = false;
  create_tooltip_window(*app);
  ui_bridge::scale_visualizer_like_overlay(*app);
  (void)ui_bridge::init_native_visualizer();

  const auto decision = decide_startup(startup.settings);
  if (decision.outcome == StartupDecision::Outcome::ShowOnboarding) {
    if (auto created = window_policy::create_onboarding_window(app); !created)
      log::error(kRootLogTarget, "Failed to create onboarding window: {}", created.error());
    const window_policy::SettingsLoader load = [&] { return load_again(environment, startup); };
    if (auto shown = window_policy::show_onboarding_if_needed(load); !shown)
      log::error(kRootLogTarget, "Failed to show onboarding: {}", shown.error());
  }

  if (auto tray = tray::setup_tray(app, std::move(environment.tray)); !tray)
    log::error(kRootLogTarget, "Failed to setup tray: {}", tray.error());

  // Installed before the coordinator exists, so every report of it reaches the shell.
  core::set_ui_state_callback([app](core::UiState state) { ui_bridge::ui_callback_bridge(app, state); });
  log::info(kRootLogTarget, "UI state callback configured");
  core::set_audio_level_callback([app](float level) { ui_bridge::emit_mic_level(app, level); });
  log::info(kRootLogTarget, "Audio level callback configured");

  auto created = environment.create_coordinator(settings_for_coordinator(environment, startup), bus);
  if (!created) return fail_setup(app, kCreateFailed, created.error());
  std::unique_ptr<core::coordinator::ApplicationCoordinator> coordinator = std::move(*created);
  log::info(kRootLogTarget, "ApplicationCoordinator created successfully");
  if (auto initialized = environment.initialize_coordinator(*coordinator); !initialized)
    return fail_setup(app, kInitializeFailed, initialized.error());
  log::info(kRootLogTarget, "ApplicationCoordinator initialized successfully");

  sync_autostart(coordinator->get_settings().autostart, environment.facilities);

  if (auto started = environment.start_services(*coordinator); !started)
    return fail_setup(app, kStartFailed, started.error());
  log::info(kRootLogTarget, "ApplicationCoordinator services started successfully");

  auto shared = std::make_shared<coordinator::CoordinatorState>(std::move(coordinator));
  app->manage(shared);

  auto hotkeys = commands::hotkey::initialize_hotkeys(*shared);
  if (!hotkeys) log::error(kRootLogTarget, "Failed to initialize hotkeys: {}", hotkeys.error());
  hotkey_runtime_ready() = hotkeys.has_value();

  commands::start_auto_update_checker(app, shared, environment.updates, app->task_stop());

  // After the hotkey step whatever its outcome, without waiting for readiness.
  if (decision.outcome == StartupDecision::Outcome::ShowSettings) {
    if (auto opened = window_policy::open_settings_window(); !opened)
      log::error(kRootLogTarget, "Failed to show settings window on startup: {}", opened.error());
  }

  // The final exit ends the loop through its owner.
  auto loop = std::make_shared<coordinator::EventLoopThread>();
  if (!loop->start(environment.start_thread, shared, *environment.clock))
    return std::unexpected(std::string("failed to spawn thread"));
  app->manage(loop);
  log::info(kRootLogTarget, "Application setup completed");
  return {};
}

}  // namespace velloran::shell::setup
