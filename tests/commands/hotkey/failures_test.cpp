// Every hotkey command on an unusable coordinator or registry lock or without the input hooks,
// and the runtime-state reset that the tray runs.

#include <functional>
#include <string>

#include "core/coordinator/app_state.h"
#include "glue_fixture.h"
#include "commands/hotkey/binding_commands.h"
#include "commands/hotkey/initialize_hotkeys.h"
#include "commands/hotkey/mode_commands.h"
#include "coordinator/hotkey_runtime_reset.h"
#include "log_capture.h"
#include "platform/windows/input_hooks_slots.h"
#include "support/log.h"
#include "process_slots.h"

namespace velloran::testing {
namespace {

namespace hk = commands::hotkey;
const std::string kReport = "poisoned lock: another task failed inside";

// The command's error text; empty when it succeeded.
using Command = std::function<std::string(shell::coordinator::CoordinatorState&)>;

template <typename Result>
std::string error_of(const Result& result) {
  return result ? std::string() : result.error();
}

const std::pair<const char*, Command> kCommands[] = {
    {"change_binding", [](auto& s) { return error_of(hk::change_binding(s, "F10")); }},
    {"reset_binding", [](auto& s) { return error_of(hk::reset_binding(s)); }},
    {"suspend_binding", [](auto& s) { return error_of(hk::suspend_binding(s)); }},
    {"resume_binding", [](auto& s) { return error_of(hk::resume_binding(s)); }},
    {"change_recording_mode", [](auto& s) { return error_of(hk::change_recording_mode(s, "toggle")); }},
    {"trigger_hotkey_fallback", [](auto& s) { return error_of(hk::trigger_hotkey_fallback(s, "press")); }},
    {"initialize_hotkeys", [](auto& s) { return error_of(hk::initialize_hotkeys(s)); }},
};

class HotkeyFailures : public GlueFixture {};

TEST_F(HotkeyFailures, APoisonedCoordinatorFailsEveryCommandAtOnce) {
  start({});
  poison_coordinator();
  for (const auto& [name, command] : kCommands) {
    SCOPED_TRACE(name);
    EXPECT_EQ(command(*state_), "Failed to lock coordinator: " + kReport);
  }
  EXPECT_EQ(saves_, 0);
}

TEST_F(HotkeyFailures, ThePathsToTheHookReportAPoisonedRegistryOrAMissingService) {
  const std::pair<const char*, Command> hook_commands[] = {
      {"suspend_binding", kCommands[2].second},
      {"resume_binding", kCommands[3].second},
      {"apply_hotkey_to_runtime", [](auto& s) { return error_of(hk::apply_hotkey_to_runtime(s, "F9")); }},
  };
  start({});
  poison_registry();
  for (const auto& [name, command] : hook_commands) {
    SCOPED_TRACE(name);
    EXPECT_EQ(command(*state_), "Failed to lock service registry: " + kReport);
  }
  state_.reset();
  fixtures::empty_hook_slots();
  start({.settings = {}, .input_hooks = false});
  for (const auto& [name, command] : hook_commands) {
    SCOPED_TRACE(name);
    EXPECT_EQ(command(*state_), "InputHookServiceWindows not found in registry");
  }
}

struct ResetCase {
  const char* name;
  bool recording;
  bool poisoned;
  bool input_hooks;
  bool cleared;
  std::vector<std::string> lines;
};

const ResetCase kResets[] = {
    {"Idle", false, false, true, true, {"Windows hotkey runtime-state reset before settings focus"}},
    {"DuringADictation", true, false, true, false, {"Skipping windows hotkey runtime-state reset: coordinator is busy"}},
    {"PoisonedCoordinator", false, true, true, false,
     {"Skipping windows hotkey runtime-state reset: failed to lock coordinator: " + kReport}},
    {"NoInputHooks", false, false, false, false, {}},
};

class RuntimeStateReset : public GlueFixture, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(RuntimeStateReset, ForgetsHeldKeysOnlyWhenIdle) {
  const ResetCase& c = GetParam();
  start({.settings = {}, .input_hooks = c.input_hooks, .audio = true});
  if (c.input_hooks) *hook_state().modifier_state.lock_ignoring_poison() = platform::windows::ModifierState{.ctrl = true};
  if (c.recording) {
    ASSERT_TRUE(coordinator().handle_event(bus::event::HotkeyPressed{bus::HotkeyAction::Start}).has_value());
  }
  if (c.poisoned) poison_coordinator();
  fixtures::ScopedLogCapture capture(log::Level::Trace);

  shell::coordinator::reset_hotkey_runtime_state(*state_);

  EXPECT_EQ(capture->messages(log::Level::Debug, "shell"), c.lines);
  if (c.input_hooks) {
    EXPECT_EQ(hook_state().modifier_state.lock_ignoring_poison()->ctrl, !c.cleared);
  }
  EXPECT_EQ(coordinator().state()->is_recording(), c.recording);
}

INSTANTIATE_TEST_SUITE_P(Cases, RuntimeStateReset, ::testing::ValuesIn(kResets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velloran::testing
