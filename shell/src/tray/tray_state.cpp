#include "tray/tray_state.h"

#include <fmt/format.h>

namespace velloran::shell::tray {

TrayState derive_tray_state(const std::optional<std::string>& available_version) {
  if (available_version) return UpdateAvailable{*available_version};
  return Normal{};
}

std::string tray_tooltip_text(const TrayState& state) {
  if (const auto* update = std::get_if<UpdateAvailable>(&state)) return fmt::format("Update available: {}", update->version);
  return "Velloran";
}

std::string_view tray_icon_file(const TrayState& state, bool dark) {
  if (std::holds_alternative<UpdateAvailable>(state)) return dark ? "tray-dark-update.ico" : "tray-light-update.ico";
  return dark ? "window-dark.ico" : "window-light.ico";
}

}  // namespace velloran::shell::tray
