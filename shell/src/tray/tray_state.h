#pragma once
// What the tray icon shows: the normal picture, or the update mark with the version in its
// tooltip; each in a light and a dark variant.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velloran::shell::tray {

struct Normal {
  bool operator==(const Normal&) const = default;
};
struct UpdateAvailable {
  std::string version;
  bool operator==(const UpdateAvailable&) const = default;
};
using TrayState = std::variant<Normal, UpdateAvailable>;

TrayState derive_tray_state(const std::optional<std::string>& available_version);
std::string tray_tooltip_text(const TrayState& state);
// The embedded icon file of the state for the theme; the normal one is the window icon.
std::string_view tray_icon_file(const TrayState& state, bool dark);

}  // namespace velloran::shell::tray
