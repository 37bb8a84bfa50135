#include "setup/tooltip_window.h"

#include "root/root_log_target.h"
#include "support/log.h"

namespace velloran::shell::setup {

framework::WindowOptions tooltip_window_options() {
  return framework::WindowOptions{
      .label = "tooltip",
      .url = "tooltip.html",
      .title = "Tooltip",
      .inner_size = {116, 40},
      .resizable = false,
      .maximizable = false,
      .visible = false,
      .transparent = true,
      .decorations = false,
      .shadow = false,
      .always_on_top = true,
      .skip_taskbar = true,
      .focused = false,
      .placed_by_program = true,
  };
}

void create_tooltip_window(framework::App& app) {
  log::info(kRootLogTarget, "Creating tooltip window...");
  auto window = app.create_window(tooltip_window_options());
  if (!window) {
    log::error(kRootLogTarget, "Failed to create tooltip window: {}", window.error());
    return;
  }
  if (auto ignored = (*window)->set_ignore_cursor_events(true); !ignored)
    log::warn(kRootLogTarget, "Failed to set ignore cursor events: {}", ignored.error());
  log::info(kRootLogTarget, "Tooltip window created successfully");
}

}  // namespace velloran::shell::setup
