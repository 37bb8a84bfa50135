#pragma once
// A coordinator whose settings go to a real settings.json on the sim desktop, with the real
// input hooks on the sim keyboard and, when asked, the real audio service on the sim sound
// system. Saves can be made to fail from the n-th one on.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "coordinator/coordinator_state.h"
#include "core/coordinator/coordinator.h"
#include "manual_clock.h"
#include "os/sim/sim_desktop.h"
#include "os/sim/sim_keyboard_hook.h"
#include "platform/windows/input_hooks_keys.h"
#include "platform/windows/input_hooks_state.h"
#include "sim_audio_system.h"
#include "temp_dir.h"

namespace velloran::testing {

struct GlueOptions {
  settings::AppSettings settings;
  bool input_hooks = true;
  bool audio = false;
};

class GlueFixture : public ::testing::Test {
 protected:
  GlueFixture();
  ~GlueFixture() override;

  void start(GlueOptions options);
  // The stored file's record; none while no save has written it.
  std::optional<settings::AppSettings> file_settings();
  settings::AppSettings memory_settings();
  core::coordinator::ApplicationCoordinator& coordinator() { return **state_->lock_ignoring_poison(); }
  platform::windows::HookSharedState& hook_state();
  void poison_coordinator();
  void poison_registry();

  fixtures::TempDir dir_{"hotkey_glue"};
  std::filesystem::path data_ = dir_.path() / "data";
  os::sim::SimDesktop desktop_;
  std::shared_ptr<os::sim::SimKeyboardHook> keyboard_ = std::make_shared<os::sim::SimKeyboardHook>();
  fixtures::SimAudioSystem audio_{dir_.path()};
  std::shared_ptr<os::sim::SimInputDevice> microphone_;
  fixtures::ManualClock ducker_clock_;
  std::shared_ptr<bus::EventBus> bus_ = std::make_shared<bus::EventBus>();
  std::shared_ptr<shell::coordinator::CoordinatorState> state_;
  // 1-based number of the first save that fails; 0: none does.
  int refuse_saves_from_ = 0;
  int saves_ = 0;
};

}  // namespace velloran::testing
