#include "framework/app_permission_grants.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velloran::framework {
namespace {

struct PluginCommands {
  std::string_view plugin;
  std::vector<std::string_view> commands;
};

// Every entry is granted to the same windows; nothing of shell, log or global-shortcut.
const std::vector<PluginCommands>& granted_commands() {
  static const std::vector<PluginCommands> table = {
      {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
               "framework_version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                "set_text", "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                "resolve_directory"}},
      {"resources", {"close"}},
      {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window", {"available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
                  "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
                  "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
                  "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
                  "primary_monitor", "scale_factor", "theme", "title", "close", "hide", "minimize", "set_focus",
                  "show", "start_dragging", "toggle_maximize"}},
      {"process", {"exit", "restart"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
  };
  return table;
}

}  // namespace

PermissionGrants app_permission_grants() {
  PermissionGrants grants;
  for (const auto& [plugin, commands] : granted_commands()) {
    for (auto command : commands) {
      grants.allow(std::string("plugin:").append(plugin).append("|").append(command),
                   {"onboarding", "overlay", "settings", "tooltip"});
    }
  }
  return grants;
}

}  // namespace velloran::framework
