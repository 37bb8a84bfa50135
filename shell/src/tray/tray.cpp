#include "tray/tray.h"

#include "icons/embedded_icons.h"
#include "root/quit_requested.h"
#include "root/root_log_target.h"
#include "services/clipboard.h"
#include "window_policy/window_policy.h"
#include "support/log.h"
#include "tray/deferred_settings.h"

namespace velloran::shell::tray {
namespace {

using namespace std::chrono_literals;
using framework::TrayMenuItem;

std::shared_ptr<TrayEnvironment> environment_of(const framework::AppHandle& app) {
  if (auto environment = app->state<TrayEnvironment>()) return environment;
  return std::make_shared<TrayEnvironment>(system_tray_environment());
}

Expected<framework::Image, std::string> decode_tray_icon(const framework::App& app, const TrayState& state,
                                                              bool dark) {
  auto bytes = embedded_icon(tray_icon_file(state, dark));
  if (!bytes) return std::unexpected(std::string("icon not embedded"));
  return app.decode_icon(*bytes);
}

std::vector<framework::TrayMenuEntry> tray_menu() {
  return {TrayMenuItem{"settings", "Settings"}, TrayMenuItem{"history", "History"},
          TrayMenuItem{"copy_last_transcription", "Copy Last Transcription"}, framework::TrayMenuSeparator{},
          TrayMenuItem{"quit", "Quit"}};
}

Expected<void, std::string> copy_last_transcription(const TrayEnvironment& environment) {
  auto newest = environment.read_history ? environment.read_history(1, 0) : HistoryRead{};
  if (!newest) return forward_error(std::move(newest));
  if (newest->empty()) {
    log::warn(kLogTarget, "No transcription history entries found");
    return std::unexpected(std::string("No transcription history entries found"));
  }
  const std::string& text = newest->front();
  if (auto written = services::set_clipboard_text(environment.clipboard.get(), text); !written)
    return std::unexpected("Failed to write clipboard: " + written.error());
  log::info(kLogTarget, "Copied most recent transcription to clipboard ({} chars)", text.size());
  return {};
}

void apply_window_icons(const framework::AppHandle& app, const TrayEnvironment& environment, bool dark) {
  if (environment.apply_themed_window_icons) environment.apply_themed_window_icons(app, dark);
}

bool uses_dark_theme(const framework::App& app, const TrayEnvironment& environment) {
  return window_policy::uses_dark_theme(app, environment.uses_dark_theme);
}

// Each notice of the desktop is one look at the theme, on the main thread; false where the
// desktop gives none.
bool follow_theme_notices(const framework::AppHandle& app, const TrayEnvironment& environment, bool dark) {
  std::weak_ptr<framework::App> weak = app;
  return app->follow_theme_changes(environment.theme_settings_file,
                                   [weak, remembered = std::make_shared<bool>(dark)] {
                                     if (auto held = weak.lock()) theme_watch_step(held, *remembered);
                                   });
}

}  // namespace

Expected<void, std::string> setup_tray(const framework::AppHandle& app, TrayEnvironment environment) {
  log::info(window_policy::kLogTarget, "Setting up system tray...");
  log::info(kLogTarget, "Creating system tray icon...");
  auto shared = std::make_shared<TrayEnvironment>(std::move(environment));
  const bool dark = uses_dark_theme(*app, *shared);
  auto icon = decode_tray_icon(*app, Normal{}, dark);
  if (!icon) return std::unexpected("Failed to load tray icon: " + icon.error());
  std::weak_ptr<framework::App> weak = app;
  framework::TrayOptions options{
      .id = std::string(kMainTrayId),
      .icon = std::move(*icon),
      .tooltip = "Velloran",
      .menu = tray_menu(),
      .on_menu_event =
          [weak](const std::string& item_id) {
            if (auto held = weak.lock()) handle_tray_menu_event(held, item_id);
          },
  };
  auto tray = app->create_tray(std::move(options));
  if (!tray) return forward_error(tray);
  app->manage(shared);
  apply_window_icons(app, *shared, dark);
  // Looking every 2 s is for a desktop that never says.
  if (!follow_theme_notices(app, *shared, dark)) app->spawn([weak, dark] { watch_system_theme(weak, dark); });
  log::info(kLogTarget, "System tray icon created successfully");
  app->manage(*tray);
  // Managed state shares the process-wide flag.
  app->manage(std::shared_ptr<std::atomic<bool>>(std::shared_ptr<void>(), &shell::quit_requested()));
  refresh_tray_state(app);
  log::info(kLogTarget, "System tray created successfully and stored in managed state");
  return {};
}

void handle_tray_menu_event(const framework::AppHandle& app, const std::string& item_id) {
  if (item_id == "settings") {
    log::info(kLogTarget, "Settings menu item clicked");
    log::info(kLogTarget, "Opening settings window...");
    open_settings_when_hotkeys_ready(app, std::nullopt);
  } else if (item_id == "history") {
    log::info(kLogTarget, "History menu item clicked - triggering open_history_window");
    log::info(kLogTarget, "Opening settings window with History tab...");
    open_settings_when_hotkeys_ready(app, "history", "Failed to open history window: ");
    log::info(kLogTarget, "History window open request sent successfully");
  } else if (item_id == "copy_last_transcription") {
    log::info(kLogTarget, "Copy last transcription menu item clicked");
    if (auto copied = copy_last_transcription(*environment_of(app)); !copied)
      log::error(kLogTarget, "Failed to copy last transcription: {}", copied.error());
  } else if (item_id == "quit") {
    log::info(kLogTarget, "Quit menu item clicked");
    if (auto quit = app->state<std::atomic<bool>>()) *quit = true;
    app->request_exit(0);
  } else {
    log::info(kLogTarget, "Unknown menu item clicked: {}", item_id);
  }
}

void refresh_tray_state(const framework::AppHandle& app) {
  auto environment = environment_of(app);
  std::optional<std::string> version;
  if (auto stored = environment->read_update_state(); stored)
    version = std::move(*stored);
  else
    log::warn(kRootLogTarget, "Failed to read update state while deriving tray state: {}", stored.error());
  if (auto applied = apply_tray_state(app, derive_tray_state(version)); !applied)
    log::warn(kRootLogTarget, "Failed to apply Windows tray state: {}", applied.error());
}

Expected<void, std::string> apply_tray_state(const framework::AppHandle& app, const TrayState& state) {
  auto tray = app->get_tray(kMainTrayId);
  if (!tray) return std::unexpected(std::string("Main tray icon was not found"));
  auto icon = decode_tray_icon(*app, state, uses_dark_theme(*app, *environment_of(app)));
  if (!icon) return forward_error(icon);
  if (auto set = tray->set_icon(*icon); !set) return set;
  return tray->set_tooltip(tray_tooltip_text(state));
}

void theme_watch_step(const framework::AppHandle& app, bool& remembered) {
  const bool dark = uses_dark_theme(*app, *environment_of(app));
  if (dark == remembered) return;
  log::info(kLogTarget, "System theme changed (Dark: {} -> {}). Updating tray icon.", remembered, dark);
  refresh_tray_state(app);
  apply_window_icons(app, *environment_of(app), dark);
  remembered = dark;
}

void watch_system_theme(const std::weak_ptr<framework::App>& app, bool dark_at_start) {
  support::Clock* clock = nullptr;
  std::stop_token stop;
  if (auto held = app.lock()) {
    clock = environment_of(held)->clock;
    stop = held->task_stop();
  }
  bool remembered = dark_at_start;
  while (clock && clock->sleep_unless_stopped(2s, stop)) {
    auto held = app.lock();
    if (!held) return;
    theme_watch_step(held, remembered);
  }
}

}  // namespace velloran::shell::tray
