#include "platform/windows/input_hooks_service.h"

#include "platform/windows/input_hooks_keys.h"
#include "support/expected.h"
#include "support/log.h"

namespace velloran::platform::windows {

InputHookServiceWindows::InputHookServiceWindows(std::unique_ptr<InputHookManager> manager)
    : manager_(std::move(manager)) {}

AppResult<std::unique_ptr<InputHookServiceWindows>> InputHookServiceWindows::create(
    const bus::EventBus& bus, std::shared_ptr<os::KeyboardHook> keyboard, support::Clock& clock,
    InputHookOptions options) {
  auto manager = InputHookManager::create(bus, std::move(keyboard), clock, options);
  if (!manager) return forward_error(std::move(manager));
  return std::make_unique<InputHookServiceWindows>(std::move(*manager));
}

AppResult<void> InputHookServiceWindows::initialize(const settings::AppSettings& settings) {
  log::info(kInputHooksTarget, "InputHookServiceWindows: Initializing");
  return manager_->initialize(settings);
}

AppResult<void> InputHookServiceWindows::start() {
  log::info(kInputHooksTarget, "InputHookServiceWindows: Starting");
  auto started = manager_->start_monitoring();
  if (started) started_ = true;
  return started;
}

AppResult<void> InputHookServiceWindows::stop() {
  log::info(kInputHooksTarget, "InputHookServiceWindows: Stopping");
  auto stopped = manager_->stop_monitoring();
  if (stopped) started_ = false;
  return stopped;
}

AppResult<void> InputHookServiceWindows::update_config(const settings::AppSettings& settings) {
  return manager_->update_configuration(settings);
}

}  // namespace velloran::platform::windows
