#include "window_policy/window_policy.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "root/app_handle_slot.h"
#include "icons/embedded_icons.h"
#include "root/root_log_target.h"
#include "settings/paths.h"
#include "support/json_text.h"
#include "support/log.h"
#include "support/log_value.h"
#include "support/option_text.h"

namespace velloran::shell::window_policy {

using framework::AppHandle;
using framework::Window;

namespace {

constexpr double kWindowWidth = 788;
constexpr double kWindowHeight = 568;

constexpr std::array<std::string_view, 7> kSettingsTabs{"general", "model",    "audio",      "history",
                                                        "vocabulary", "advanced", "diagnostics"};

// The options both full-size windows share.
framework::WindowOptions full_size_window(std::string label, std::string url, std::string title) {
  framework::WindowOptions options;
  options.label = std::move(label);
  options.url = std::move(url);
  options.title = std::move(title);
  options.inner_size = {kWindowWidth, kWindowHeight};
  options.resizable = false;
  options.maximizable = false;
  options.visible = false;
  options.focused = false;
  options.transparent = true;
  options.decorations = false;
  options.shadow = false;
  options.always_on_top = false;
  options.skip_taskbar = false;
  options.centered = true;
  return options;
}

// The themed icon on the builder when it loads; a missing icon is no failure.
Expected<void, std::string> with_themed_icon(const framework::App& app, framework::WindowOptions& options) {
  auto icon = load_themed_window_icon(app, uses_dark_theme(app, [] { return settings::system_uses_dark_theme(); }));
  if (!icon) return {};
  return framework::set_icon(options, std::move(*icon));
}

std::uint32_t physical_length(double logical, double scale) {
  const double scaled = std::round(logical * scale);
  if (!(scaled > 0)) return 0;
  return static_cast<std::uint32_t>(std::min(scaled, double(std::numeric_limits<std::uint32_t>::max())));
}

// Back to 788 x 568 logical pixels when the user changed it; unknown sizes are left alone.
Expected<void, std::string> restore_size(Window& window) {
  auto size = window.inner_size();
  if (!size) return {};
  const double scale = window.scale_factor().value_or(1.0);
  const framework::PhysicalSize wanted{physical_length(kWindowWidth, scale), physical_length(kWindowHeight, scale)};
  if (*size == wanted) return {};
  if (auto set = window.set_size(wanted); !set) return std::unexpected(fmt::format("Failed to set size: {}", set.error()));
  return {};
}

void navigate_to_tab(framework::App& app, Window& window, const std::string& tab) {
  log::info(kLogTarget, "Navigating to tab: {}", tab);
  auto emitted = app.emit("navigate-to-tab", framework::Json(tab));
  if (emitted) return;
  log::warn(kLogTarget, "Failed to emit navigate-to-tab event: {}", emitted.error());
  if (auto ran = window.eval("window.location.search = " + support::json_string("?tab=" + tab)); !ran)
    log::warn(kLogTarget, "Failed to navigate via URL parameter: {}", ran.error());
}

Expected<void, std::string> create_settings_window(const AppHandle& app, const std::optional<std::string>& tab) {
  log::info(kLogTarget, "Settings window does not exist, creating new window");
  std::string url = "/";
  if (tab) {
    log::info(kLogTarget, "Creating window with tab parameter: {}", *tab);
    url = "/?tab=" + *tab;
  }
  auto options = full_size_window("settings", std::move(url), "Velloran Settings");
  // The Audio tab's level meter listens to the microphone.
  options.microphone_capture = true;
  if (auto icon = with_themed_icon(*app, options); !icon)
    return std::unexpected(fmt::format("Failed to set settings window icon: {}", icon.error()));
  auto created = app->create_window(options);
  if (!created) return std::unexpected(fmt::format("Failed to create settings window: {}", created.error()));
  std::shared_ptr<Window> window = *created;
  // Weak, so the handler the window holds does not keep the window alive.
  window->on_event([weak = std::weak_ptr<Window>(window)](framework::WindowEvent& event) {
    if (auto held = weak.lock()) handle_settings_close_requested(*held, event);
  });
  if (auto shown = window->show(); !shown) return std::unexpected(fmt::format("Failed to show new window: {}", shown.error()));
  if (auto front = bring_window_to_front(*window, "new window"); !front) return front;
  log::info(kLogTarget, "New settings window created and shown successfully");
  return {};
}

Expected<void, std::string> restore_settings_window(const AppHandle& app, Window& window,
                                                         const std::optional<std::string>& tab) {
  log::info(kLogTarget, "Settings window already exists, focusing existing window");
  if (auto shown = window.show(); !shown)
    return std::unexpected(fmt::format("Failed to show existing window: {}", shown.error()));
  (void)window.unminimize();
  (void)window.center();
  if (auto set = window.set_resizable(false); !set)
    return std::unexpected(fmt::format("Failed to set resizable: {}", set.error()));
  if (auto set = window.set_maximizable(false); !set)
    return std::unexpected(fmt::format("Failed to set maximizable: {}", set.error()));
  if (auto restored = restore_size(window); !restored) return restored;
  if (auto front = bring_window_to_front(window, "existing window"); !front) return front;
  if (tab) navigate_to_tab(*app, window, *tab);
  log::info(kLogTarget, "Existing settings window focused successfully");
  return {};
}

// Show and focus, for a second launch; failures are only logged.
void show_from_second_instance(Window& window, std::string_view show_failure, std::string_view focus_failure) {
  if (auto shown = window.show(); !shown)
    log::warn(kLogTarget, "{}", fmt::format(fmt::runtime(show_failure), shown.error()));
  if (auto focused = window.set_focus(); !focused)
    log::warn(kLogTarget, "{}", fmt::format(fmt::runtime(focus_failure), focused.error()));
}

}  // namespace

bool is_settings_tab(std::string_view tab) { return std::ranges::find(kSettingsTabs, tab) != kSettingsTabs.end(); }

Expected<void, std::string> open_settings_window_with_tab(const AppHandle& app, std::optional<std::string> tab) {
  log::info(kLogTarget, "open_settings_window_with_tab called with tab: {}", support::option_text(tab));
  // The key goes into the page address and a script: only the page's own tabs are let through.
  if (tab && !is_settings_tab(*tab)) return std::unexpected(fmt::format("Unknown settings tab: {}", *tab));
  if (auto existing = app->get_window("settings")) return restore_settings_window(app, *existing, tab);
  return create_settings_window(app, tab);
}

Expected<void, std::string> open_settings_window() {
  AppHandle app;
  {
    auto slot = shell::app_handle_slot().lock();
    if (!slot || !**slot) return std::unexpected(std::string("App handle not available"));
    app = ***slot;
  }
  return open_settings_window_with_tab(app, std::nullopt);
}

Expected<void, std::string> bring_window_to_front(Window& window, std::string_view label) {
  (void)window.unminimize();
  // Raised above the others once, without staying there.
  (void)window.set_always_on_top(true);
  (void)window.set_always_on_top(false);
  if (auto focused = window.set_focus(); !focused)
    return std::unexpected(fmt::format("Failed to focus {}: {}", label, focused.error()));
  return {};
}

OnboardingWindowSlot& onboarding_window_slot() {
  static OnboardingWindowSlot slot;
  return slot;
}

Expected<void, std::string> create_onboarding_window(const AppHandle& app) {
  log::info(kLogTarget, "Creating onboarding window...");
  auto options = full_size_window("onboarding", "onboarding.html", "Welcome to Velloran");
  if (auto icon = with_themed_icon(*app, options); !icon) return forward_error(icon);
  auto created = app->create_window(options);
  if (!created) return forward_error(created);
  if (auto slot = onboarding_window_slot().lock()) **slot = *created;
  log::info(kLogTarget, "Onboarding window created successfully");
  return {};
}

Expected<void, std::string> show_onboarding_if_needed(const SettingsLoader& load) {
  log::info(kLogTarget, "Checking if onboarding is needed...");
  auto settings = load();
  if (!settings) return std::unexpected(fmt::format("Failed to load settings: {}", settings.error().message()));
  if (settings->onboarding_completed) {
    log::info(kLogTarget, "Onboarding already completed, skipping");
    return {};
  }
  log::info(kLogTarget, "Onboarding not completed, showing onboarding window");
  std::shared_ptr<Window> window;
  if (auto slot = onboarding_window_slot().lock(); slot && **slot) window = ***slot;
  if (!window) {
    log::error(kLogTarget, "Onboarding window not found");
    return std::unexpected(std::string("Onboarding window not initialized"));
  }
  if (auto shown = window->show(); !shown)
    return std::unexpected(fmt::format("Failed to show onboarding window: {}", shown.error()));
  if (auto focused = window->set_focus(); !focused)
    return std::unexpected(fmt::format("Failed to focus onboarding window: {}", focused.error()));
  log::info(kLogTarget, "Onboarding window shown successfully");
  return {};
}

void handle_second_instance(const AppHandle& app, const std::vector<std::string>& args, const std::string& cwd) {
  log::info(kLogTarget, "Secondary instance invocation received (argv_count={}, cwd={})", args.size(),
            support::log_value(cwd));
  if (auto settings = app->get_window("settings")) {
    show_from_second_instance(*settings, "Failed to show existing settings window from single-instance callback: {}",
                              "Failed to focus existing settings window from single-instance callback: {}");
  } else if (auto onboarding = app->get_window("onboarding")) {
    show_from_second_instance(*onboarding, "Failed to show onboarding window from single-instance callback: {}",
                              "Failed to focus onboarding window from single-instance callback: {}");
  } else if (auto opened = open_settings_window_with_tab(app, std::nullopt); !opened) {
    log::warn(kLogTarget, "Failed to open settings window from single-instance callback: {}", opened.error());
  }
}

void handle_settings_close_requested(Window& window, framework::WindowEvent& event) {
  if (event.kind() != framework::WindowEvent::Kind::CloseRequested) return;
  log::info(kLogTarget, "Settings window close requested - hiding instead of closing");
  event.prevent_close();
  (void)window.hide();
}

bool uses_dark_theme(const framework::App& app, const std::function<bool()>& system_dark) {
  if (auto desktop = app.desktop_prefers_dark()) return *desktop;
  return system_dark();
}

Expected<framework::Image, std::string> load_themed_window_icon(const framework::App& app, bool dark) {
  // The dark theme's icon is drawn in light colours.
  auto bytes = embedded_icon(dark ? "window-dark.ico" : "window-light.ico");
  auto decoded = bytes ? app.decode_icon(*bytes) : std::unexpected(std::string("icon not embedded"));
  if (!decoded) return std::unexpected(fmt::format("Failed to load themed window icon: {}", decoded.error()));
  return decoded;
}

void apply_themed_window_icons(const AppHandle& app, bool dark) {
  auto icon = load_themed_window_icon(*app, dark);
  if (!icon) {
    log::warn(kRootLogTarget, "Failed to load themed window icon: {}", icon.error());
    return;
  }
  for (std::string_view label : {"settings", "onboarding"}) {
    auto window = app->get_window(label);
    if (!window) continue;
    if (auto set = window->set_icon(*icon); !set)
      log::warn(kRootLogTarget, "Failed to apply themed icon to '{}' window: {}", label, set.error());
  }
}

}  // namespace velloran::shell::window_policy
