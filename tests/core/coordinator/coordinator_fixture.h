#pragma once
// A coordinator on a temporary data folder, the sim desktop and a real bus, with the UI states,
// toasts and bus events it produces recorded.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/coordinator/coordinator.h"
#include "core/ui_callback.h"
#include "core/coordinator/cursor_cache.h"
#include "core/coordinator/dictation_phase.h"
#include "manual_clock.h"
#include "temp_dir.h"
#include "test_coordinator_environment.h"
#include "os/sim/sim_clipboard.h"
#include "os/sim/sim_desktop.h"
#include "os/sim/sim_desktop_windows.h"
#include "os/sim/sim_keyboard_hook.h"
#include "os/sim/sim_synthetic_input.h"
#include "os/sim/sim_ui_automation.h"
#include "platform/windows/input_hooks_service.h"
#include "platform/windows/input_hooks_slots.h"
#include "services/context_service.h"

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
// Leaves the coordinator's registry as a holder that failed while holding it would.
void poison_registry(core::coordinator::ApplicationCoordinator& coordinator);

class CoordinatorFixture : public ::testing::Test {
 protected:
  CoordinatorFixture();
  ~CoordinatorFixture() override;

  core::coordinator::CoordinatorEnvironment environment();
  std::unique_ptr<core::coordinator::ApplicationCoordinator> make_coordinator(settings::AppSettings settings = {});
  // A coordinator made and initialized.
  std::unique_ptr<core::coordinator::ApplicationCoordinator> make_initialized(settings::AppSettings settings = {});
  void put_model_file();
  // Every event queued on the bus so far, taken off it.
  std::vector<std::string> drain_events();
  // Runs event-loop steps until the bus is empty; each event is recorded in handled_events_
  // and a failed handling in handling_errors_.
  void drain_event_loop(core::coordinator::ApplicationCoordinator& coordinator);
  // Also through a poisoned registry.
  platform::windows::HookSharedState& hook_flags(core::coordinator::ApplicationCoordinator& coordinator);
  // The application state, the hook's flags, the last StateChanged handled and the last UI
  // state reported all show the phase (an error state shows idle).
  void expect_phase_agrees(core::coordinator::ApplicationCoordinator& coordinator, core::coordinator::DictationPhase phase);

  // Every timing rule of the coordinator and the sim desktop reads this clock: a retry's pause or
  // the paste's wait moves it on at once instead of sleeping.
  fixtures::ManualClock clock_{std::chrono::system_clock::now()};
  fixtures::TempDir dir_{"coordinator"};
  std::shared_ptr<bus::EventBus> bus_ = std::make_shared<bus::EventBus>();
  std::shared_ptr<os::sim::SimKeyboardHook> keyboard_ = std::make_shared<os::sim::SimKeyboardHook>();
  os::sim::SimDesktop desktop_;
  Journal ui_states_;
  Journal toasts_;
  Journal handled_events_;
  Journal handling_errors_;
  std::shared_ptr<os::sim::SimDesktopWindows> windows_ = std::make_shared<os::sim::SimDesktopWindows>();
  std::shared_ptr<os::sim::SimUiAutomation> automation_ = std::make_shared<os::sim::SimUiAutomation>();
  std::shared_ptr<os::sim::SimSyntheticInput> synthetic_ = std::make_shared<os::sim::SimSyntheticInput>(keyboard_);
  std::shared_ptr<os::sim::SimClipboard> clipboard_ =
      std::make_shared<os::sim::SimClipboard>(clock_);
};

}  // namespace velloran::testing
