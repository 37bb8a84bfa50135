#include "app_context/generate_context.h"

#include <optional>
#include <string_view>

#include "app_context/content_security_policy.h"
#include "app_context/default_window_icon.h"
#include "app_context/embedded_asset_table.h"
#include "app_context/grants.h"
#include "notifications.h"

namespace velloran::app_context {
namespace {

constexpr std::string_view kVersion = VELLORAN_APP_VERSION;

// "major.minor.patch" with no pre-release or build part; the build's one version text.
constexpr std::optional<framework::SemanticVersion> parse_version(std::string_view text) {
  std::uint64_t parts[3] = {};
  std::size_t part = 0;
  bool digit_seen = false;
  for (const char c : text) {
    if (c == '.' && digit_seen && part < 2) {
      ++part;
      digit_seen = false;
    } else if (c >= '0' && c <= '9' && !(digit_seen && parts[part] == 0)) {
      parts[part] = parts[part] * 10 + std::uint64_t(c - '0');
      digit_seen = true;
    } else {
      return std::nullopt;
    }
  }
  if (part != 2 || !digit_seen) {
    return std::nullopt;
  }
  return framework::SemanticVersion{parts[0], parts[1], parts[2]};
}

constexpr auto kPackageVersion = parse_version(kVersion);
static_assert(kPackageVersion.has_value(), "VELLORAN_APP_VERSION must be major.minor.patch");

}  // namespace

framework::WindowOptions overlay_window_options() {
  framework::WindowOptions overlay;
  overlay.label = std::string(kOverlayLabel);
  overlay.url = "overlay.html";
  overlay.title = "Overlay";
  overlay.inner_size = {80, 36};
  overlay.placed_by_program = true;
  overlay.resizable = false;
  overlay.visible = false;
  overlay.transparent = true;
  // Its bars are redrawn at every level: without GL its clear corners would darken.
  overlay.drawn_with_gl = true;
  overlay.decorations = false;
  overlay.shadow = false;
  overlay.always_on_top = true;
  overlay.skip_taskbar = true;
  // Mapped with the focus it would take the keyboard from the application being dictated into.
  overlay.focused = false;
  return overlay;
}

framework::PackageInfo package_info() {
  return {
      .name = "Velloran",
      .version = *kPackageVersion,
      .description = "Velloran - Voice Transcription Tool",
      .package_name = "velloran",
      .authors = "Velloran developers",
  };
}

framework::AppContext generate_context() {
  framework::AppContext context;
  context.config.product_name = "Velloran";
  context.config.version = std::string(kVersion);
  // The toasts are shown under the same identity.
  context.config.identifier = std::string(notifications::kPrimaryAppId);
  context.config.windows = {overlay_window_options()};
  context.config.content_security_policy = std::string(kContentSecurityPolicy);
  context.config.updater = framework::updater::updater_config_from_build_settings();
  context.config.global_script_interface = true;
  context.config.frontend_dist = "../src-ui/dist";
  context.config.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                          "icons/icon.ico"};
  context.assets = embedded_asset_table();
  context.default_window_icon = default_window_icon();
  context.package_info = package_info();
  context.grants = permission_grants();
  return context;
}

}  // namespace velloran::app_context
