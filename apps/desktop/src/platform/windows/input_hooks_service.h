#pragma once
// The input hooks as a registered service of the coordinator.

#include <memory>
#include <string_view>

#include "bus/event_bus.h"
#include "bus/service.h"
#include "os/keyboard_hook.h"
#include "platform/windows/input_hooks.h"

namespace velloran::platform::windows {

class InputHookServiceWindows final : public bus::Service {
 public:
  explicit InputHookServiceWindows(std::unique_ptr<InputHookManager> manager);
  // A manager on the bus and the keyboard, wrapped; fails when the manager cannot be created.
  static AppResult<std::unique_ptr<InputHookServiceWindows>> create(
      const bus::EventBus& bus, std::shared_ptr<os::KeyboardHook> keyboard,
      support::Clock& clock, InputHookOptions options = {});

  std::string_view name() const override { return "InputHookServiceWindows"; }
  AppResult<void> initialize(const settings::AppSettings& settings) override;
  AppResult<void> start() override;
  AppResult<void> stop() override;
  AppResult<void> update_config(const settings::AppSettings& settings) override;
  bool is_running() const override { return manager_->is_running(); }
  bool is_coming_up() const override { return manager_->is_coming_up(); }

  InputHookManager& manager() { return *manager_; }
  const InputHookManager& manager() const { return *manager_; }
  bool started() const { return started_; }

 private:
  std::unique_ptr<InputHookManager> manager_;
  bool started_ = false;
};

}  // namespace velloran::platform::windows
