#include "lib_visualizer_init.h"

#include "platform/windows/visualizer.h"
#include "support/log.h"

namespace velloran::shell::ui_bridge {

Expected<void, std::string> init_native_visualizer() {
  constexpr std::string_view kTarget = "lib_visualizer_init";
  log::info(kTarget, "Initializing Native Visualizer window...");
  platform::windows::start_visualizer_thread();
  log::info(kTarget, "Native Visualizer initialized successfully");
  return {};
}

}  // namespace velloran::shell::ui_bridge
