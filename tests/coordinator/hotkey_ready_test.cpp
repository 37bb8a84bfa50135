// is_hotkey_runtime_ready over every input it reads and every way the reading can fail.

#include <memory>
#include <string>

#include "bus/registry.h"
#include "coordinator/hotkey_runtime_ready.h"
#include "loop_fixture.h"
#include "os/sim/sim_keyboard_hook.h"
#include "platform/windows/input_hooks_service.h"
#include "platform/windows/input_hooks_slots.h"
#include "poison.h"
#include "process_slots.h"

namespace velloran::testing {
namespace {

enum class Hook { Absent, Stopped, Running };
enum class Poisoned { Nothing, Coordinator, Registry };

struct ReadyCase {
  const char* name;
  bool flag;
  Hook hook;
  const char* main_hotkey;  // empty: none set
  Poisoned poisoned;
  bool ready;
};

const ReadyCase kCases[] = {
    {"AllUp", true, Hook::Running, "RightCtrl", Poisoned::Nothing, true},
    {"HotkeysFailedAtStart", false, Hook::Running, "RightCtrl", Poisoned::Nothing, false},
    {"NoMainHotkey", true, Hook::Running, "", Poisoned::Nothing, false},
    {"UnparsableMainHotkey", true, Hook::Running, "Bogus", Poisoned::Nothing, false},
    {"HookNotRunning", true, Hook::Stopped, "RightCtrl", Poisoned::Nothing, false},
    {"NoInputHookService", true, Hook::Absent, "", Poisoned::Nothing, false},
    {"PoisonedCoordinatorLock", true, Hook::Running, "RightCtrl", Poisoned::Coordinator, false},
    {"PoisonedRegistryLock", true, Hook::Running, "RightCtrl", Poisoned::Registry, false},
};

class HotkeyRuntimeReady : public LoopFixture, public ::testing::WithParamInterface<ReadyCase> {
 protected:
  ~HotkeyRuntimeReady() override {
    shell::coordinator::hotkey_runtime_ready() = false;
    state_.reset();
    fixtures::empty_hook_slots();
  }

  void add_input_hooks(Hook hook, const std::string& main_hotkey) {
    auto service = platform::windows::InputHookServiceWindows::create(*bus_, keyboard_, support::SystemClock::instance());
    ASSERT_TRUE(service.has_value());
    auto& manager = (*service)->manager();
    if (!main_hotkey.empty()) (void)manager.set_main_hotkey(main_hotkey);
    if (hook == Hook::Running) {
      ASSERT_TRUE(manager.start_hook().has_value());
    }
    auto coordinator = state_->lock();
    (**(**coordinator)->registry()->lock()).register_service(std::move(*service));
  }

  void poison_registry() { fixtures::poison(*(**state_->lock())->registry()); }

  std::shared_ptr<os::sim::SimKeyboardHook> keyboard_ = std::make_shared<os::sim::SimKeyboardHook>();
};

TEST_P(HotkeyRuntimeReady, NeedsTheFlagARunningHookAndAMainHotkey) {
  const ReadyCase& c = GetParam();
  if (c.hook != Hook::Absent) add_input_hooks(c.hook, c.main_hotkey);
  if (c.poisoned == Poisoned::Coordinator) poison_coordinator();
  if (c.poisoned == Poisoned::Registry) poison_registry();
  shell::coordinator::hotkey_runtime_ready() = c.flag;

  EXPECT_EQ(shell::coordinator::is_hotkey_runtime_ready(state_), c.ready);
}

TEST(HotkeyRuntimeReadyWithoutCoordinator, IsNotReady) {
  shell::coordinator::hotkey_runtime_ready() = true;
  EXPECT_FALSE(shell::coordinator::is_hotkey_runtime_ready(nullptr));
  shell::coordinator::hotkey_runtime_ready() = false;
}

INSTANTIATE_TEST_SUITE_P(Cases, HotkeyRuntimeReady, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velloran::testing
