// The argument-free forms of the settings operations, over the real facilities of this machine.
// Kept apart so the code underneath links without them.

#include "os/facilities.h"
#include "settings/app_settings.h"
#include "settings/paths.h"

namespace velloran::settings {

namespace fs = std::filesystem;

AppResult<fs::path> app_data_dir() {
  auto system = os::system_facilities();
  return app_data_dir(*system.environment, *system.process, *system.file_trust);
}

bool is_portable_mode() { return is_portable_mode(*os::system_facilities().process); }

bool system_uses_dark_theme() { return system_uses_dark_theme(*os::system_facilities().registry); }

AppSettings AppSettings::default_settings() { return default_settings(is_portable_mode()); }

AppResult<AppSettings> AppSettings::load() {
  auto system = os::system_facilities();
  return load(*system.environment, *system.process, *system.file_trust);
}

}  // namespace velloran::settings
