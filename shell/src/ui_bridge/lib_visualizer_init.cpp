#include "lib_visualizer_init.h"

#include <cmath>

#include "app_context/generate_context.h"
#include "platform/windows/visualizer.h"
#include "support/log.h"

namespace velloran::shell::ui_bridge {

void scale_visualizer_like_overlay(const framework::App& app) {
  auto overlay = app.get_window(app_context::kOverlayLabel);
  if (!overlay) return;
  auto scale = overlay->scale_factor();
  if (scale && *scale >= 1) platform::windows::VISUALIZER_SCALE = static_cast<std::int32_t>(std::lround(*scale));
}

Expected<void, std::string> init_native_visualizer() {
  constexpr std::string_view kTarget = "lib_visualizer_init";
  log::info(kTarget, "Initializing Native Visualizer window...");
  platform::windows::start_visualizer_thread();
  log::info(kTarget, "Native Visualizer initialized successfully");
  return {};
}

}  // namespace velloran::shell::ui_bridge
