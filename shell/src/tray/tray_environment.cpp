#include "tray/tray_environment.h"

#include "commands/update_commands.h"
#include "settings/paths.h"

namespace velloran::shell::tray {

UpdateStateRead stored_update_version() {
  auto stored = commands::read_update_state();
  if (!stored) return forward_error(stored);
  if (!*stored) return std::optional<std::string>();
  return std::optional<std::string>((*stored)->version);
}

TrayEnvironment system_tray_environment(std::filesystem::path theme_settings_file) {
  TrayEnvironment environment;
  environment.uses_dark_theme = [] { return settings::system_uses_dark_theme(); };
  environment.theme_settings_file = std::move(theme_settings_file);
  return environment;
}

}  // namespace velloran::shell::tray
