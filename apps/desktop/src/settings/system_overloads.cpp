// The argument-free forms of the settings operations, over the real facilities of this machine.
// Kept apart so the code underneath links without them.

#include <nlohmann/json.hpp>

#include "os/facilities.h"
#include "settings/app_settings.h"
#include "settings/paths.h"
#include "settings/settings_file.h"

namespace velloran::settings {

namespace fs = std::filesystem;

AppResult<fs::path> app_data_dir() {
  auto system = os::system_facilities();
  return app_data_dir(*system.environment, *system.process);
}

bool is_portable_mode() { return is_portable_mode(*os::system_facilities().process); }

std::optional<fs::path> portable_data_dir() { return portable_data_dir(*os::system_facilities().process); }

AppResult<fs::path> history_db_path() {
  auto system = os::system_facilities();
  return history_db_path(*system.environment, *system.process);
}

AppResult<fs::path> models_dir() {
  auto system = os::system_facilities();
  return models_dir(*system.environment, *system.process);
}

bool system_uses_dark_theme() { return system_uses_dark_theme(*os::system_facilities().registry); }

AppSettings AppSettings::default_settings() { return default_settings(is_portable_mode()); }

std::expected<AppSettings, SettingsReadError> AppSettings::from_json(std::string_view text) {
  return from_json(text, is_portable_mode());
}

std::expected<AppSettings, std::string> AppSettings::from_page_json(const nlohmann::json& value) {
  return from_page_json(value, is_portable_mode());
}

AppResult<AppSettings> AppSettings::load() {
  auto system = os::system_facilities();
  return load(*system.environment, *system.process);
}

AppResult<void> AppSettings::save(const AppSettings& settings) {
  auto system = os::system_facilities();
  return save(settings, *system.environment, *system.process);
}

AppResult<void> open_settings_file() {
  auto system = os::system_facilities();
  return open_settings_file(*system.environment, *system.process, *system.launcher);
}

}  // namespace velloran::settings
