#pragma once
// The one tray icon, "main", with its menu: Settings, History, Copy Last Transcription, Quit.
// Its icon and tooltip follow the stored update and the system theme.

#include <string>

#include "framework/app.h"
#include "support/expected.h"
#include "tray/tray_environment.h"
#include "tray/tray_state.h"

namespace velloran::shell::tray {

inline constexpr std::string_view kLogTarget = "tray";
inline constexpr std::string_view kMainTrayId = "main";

// Builds the tray, follows the desktop's theme notices (or, where it gives none, starts the
// theme watcher) and keeps the tray, the Quit flag and the environment in managed state.
Expected<void, std::string> setup_tray(const framework::AppHandle& app, TrayEnvironment environment);

// On the main thread, for the chosen item.
void handle_tray_menu_event(const framework::AppHandle& app, const std::string& item_id);

// Any thread: the stored update and the theme applied to the tray; failures are logged.
void refresh_tray_state(const framework::AppHandle& app);
Expected<void, std::string> apply_tray_state(const framework::AppHandle& app, const TrayState& state);

// Where the desktop gives no theme notices: every 2 s one theme_watch_step, for as long as the
// application exists and until its task_stop().
void watch_system_theme(const std::weak_ptr<framework::App>& app, bool dark_at_start);
// Reads the theme once (the desktop's colour scheme, else the system theme); a change from
// `remembered` refreshes the tray and the window icons and is remembered.
void theme_watch_step(const framework::AppHandle& app, bool& remembered);

}  // namespace velloran::shell::tray
