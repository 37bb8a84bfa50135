#include "tray/tray_environment.h"

#include "settings/paths.h"

namespace velloran::shell::tray {

UpdateStateRead no_stored_update() { return std::optional<std::string>(); }

TrayEnvironment system_tray_environment() {
  TrayEnvironment environment;
  environment.uses_dark_theme = [] { return settings::system_uses_dark_theme(); };
  return environment;
}

}  // namespace velloran::shell::tray
