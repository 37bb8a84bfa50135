#pragma once
// How the settings and onboarding windows come and go: every "open settings" goes through
// here, a second launch shows what is there, closing settings only hides it, and both windows
// get the icon of the system's light or dark theme.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "framework/app.h"
#include "settings/app_settings.h"
#include "support/guarded.h"

namespace velloran::shell::window_policy {

inline constexpr std::string_view kLogTarget = "startup::window_policy";

// The settings page's tabs; no other key reaches the page address or a script.
bool is_settings_tab(std::string_view tab);

Expected<void, std::string> open_settings_window_with_tab(const framework::AppHandle& app,
                                                               std::optional<std::string> tab);
// With the stored application handle, on the default tab.
Expected<void, std::string> open_settings_window();
Expected<void, std::string> bring_window_to_front(framework::Window& window, std::string_view label);

using OnboardingWindowSlot = support::Guarded<std::optional<std::shared_ptr<framework::Window>>>;
OnboardingWindowSlot& onboarding_window_slot();

// Created hidden; show_onboarding_if_needed shows it.
Expected<void, std::string> create_onboarding_window(const framework::AppHandle& app);
using SettingsLoader = std::function<AppResult<settings::AppSettings>()>;
Expected<void, std::string> show_onboarding_if_needed(const SettingsLoader& load = [] {
  return settings::AppSettings::load();
});

// A later launch of the program; its arguments and folder are only logged.
void handle_second_instance(const framework::AppHandle& app, const std::vector<std::string>& args,
                            const std::string& cwd);
// A close of the settings window becomes a hide.
void handle_settings_close_requested(framework::Window& window, framework::WindowEvent& event);

// The theme the icons follow: the colour scheme the desktop states, else the system theme as
// `system_dark` reads it.
bool uses_dark_theme(const framework::App& app, const std::function<bool()>& system_dark);
Expected<framework::Image, std::string> load_themed_window_icon(const framework::App& app, bool dark);
void apply_themed_window_icons(const framework::AppHandle& app, bool dark);

}  // namespace velloran::shell::window_policy
