#include "app_context/grants.h"

#include <span>
#include <string>

namespace velloran::app_context {
namespace {

// The defaults of the core plug-ins, the window operations the pages perform themselves, and
// the defaults of the process and updater plug-ins. Nothing of shell, log or global-shortcut.
constexpr std::string_view kApp[] = {"bundle_type",     "identifier", "name",   "register_listener",
                                     "remove_listener", "version",    "framework_version"};
constexpr std::string_view kEvent[] = {"emit", "emit_to", "listen", "unlisten"};
constexpr std::string_view kImage[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::string_view kMenu[] = {"append",
                                      "create_default",
                                      "get",
                                      "insert",
                                      "is_checked",
                                      "is_enabled",
                                      "items",
                                      "new",
                                      "popup",
                                      "prepend",
                                      "remove",
                                      "remove_at",
                                      "set_accelerator",
                                      "set_as_app_menu",
                                      "set_as_help_menu_for_nsapp",
                                      "set_as_window_menu",
                                      "set_as_windows_menu_for_nsapp",
                                      "set_checked",
                                      "set_enabled",
                                      "set_icon",
                                      "set_text",
                                      "text"};
constexpr std::string_view kPath[] = {"basename",  "dirname", "extname", "is_absolute",
                                      "join",      "normalize", "resolve", "resolve_directory"};
constexpr std::string_view kResources[] = {"close"};
constexpr std::string_view kTray[] = {"get_by_id",  "new",        "remove_by_id", "set_icon",
                                      "set_icon_as_template", "set_menu", "set_show_menu_on_left_click",
                                      "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"};
constexpr std::string_view kWebview[] = {"get_all_webviews", "internal_toggle_devtools", "webview_position",
                                         "webview_size"};
constexpr std::string_view kWindow[] = {
    // the core window defaults: reading state, and the drag strip's maximize toggle
    "available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position", "inner_size",
    "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
    "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
    "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor", "theme", "title",
    // what the pages do to their own window
    "close", "hide", "minimize", "set_focus", "show", "start_dragging", "toggle_maximize"};
constexpr std::string_view kProcess[] = {"exit", "restart"};
constexpr std::string_view kUpdater[] = {"check", "download", "download_and_install", "install"};

struct GrantedPlugin {
  std::string_view plugin;
  std::span<const std::string_view> commands;
};

// By plug-in; the key of a command is "plugin:" + plug-in + "|" + command.
constexpr GrantedPlugin kGranted[] = {
    {"app", kApp},         {"event", kEvent},     {"image", kImage},     {"menu", kMenu},
    {"path", kPath},       {"resources", kResources}, {"tray", kTray},   {"webview", kWebview},
    {"window", kWindow},   {"process", kProcess}, {"updater", kUpdater},
};

}  // namespace

framework::PermissionGrants permission_grants() {
  static_assert(kGrantedWindows.size() == 4);
  framework::PermissionGrants grants;
  for (const auto& [plugin, commands] : kGranted) {
    for (const auto command : commands) {
      grants.allow(std::string("plugin:").append(plugin).append("|").append(command),
                   {kGrantedWindows[0], kGrantedWindows[1], kGrantedWindows[2], kGrantedWindows[3]});
    }
  }
  return grants;
}

}  // namespace velloran::app_context
