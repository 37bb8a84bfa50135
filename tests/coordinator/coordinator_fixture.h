#pragma once
// A coordinator on a temporary data folder, the sim desktop and a real bus, with the UI states,
// toasts and bus events it produces recorded.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/coordinator.h"
#include "core/ui_callback.h"
#include "core/cursor_cache.h"
#include "temp_dir.h"
#include "os/sim/sim_desktop.h"
#include "os/sim/sim_desktop_windows.h"
#include "os/sim/sim_keyboard_hook.h"
#include "os/sim/sim_ui_automation.h"
#include "platform/windows/input_hooks_service.h"
#include "platform/windows/input_hooks_slots.h"
#include "services/context_service.h"
#include "services/placeholder_services.h"

namespace velloran::testing {

// Thread-safe list of texts.
class Journal {
 public:
  void add(std::string text) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(text));
  }
  std::vector<std::string> items() const {
    std::lock_guard lock(mutex_);
    return items_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> items_;
};

std::string event_text(const bus::AppEvent& event);

class CoordinatorFixture : public ::testing::Test {
 protected:
  CoordinatorFixture();
  ~CoordinatorFixture() override;

  core::CoordinatorEnvironment environment();
  std::unique_ptr<core::ApplicationCoordinator> make_coordinator(settings::AppSettings settings = {});
  // A coordinator made and initialized.
  std::unique_ptr<core::ApplicationCoordinator> make_initialized(settings::AppSettings settings = {});
  void put_model_file();
  // Every event queued on the bus so far, taken off it.
  std::vector<std::string> drain_events();
  platform::windows::HookSharedState& hook_flags(core::ApplicationCoordinator& coordinator);

  fixtures::TempDir dir_{"coordinator"};
  std::shared_ptr<bus::EventBus> bus_ = std::make_shared<bus::EventBus>();
  std::shared_ptr<os::sim::SimKeyboardHook> keyboard_ = std::make_shared<os::sim::SimKeyboardHook>();
  os::sim::SimDesktop desktop_;
  Journal ui_states_;
  Journal toasts_;
  services::TextInserter inserter_;
  std::shared_ptr<os::sim::SimDesktopWindows> windows_ = std::make_shared<os::sim::SimDesktopWindows>();
  std::shared_ptr<os::sim::SimUiAutomation> automation_ = std::make_shared<os::sim::SimUiAutomation>();
};

}  // namespace velloran::testing
