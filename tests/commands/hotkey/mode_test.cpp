// change_recording_mode and trigger_hotkey_fallback.

#include <string>

#include "core/coordinator/app_state.h"
#include "eventually.h"
#include "glue_fixture.h"
#include "commands/hotkey/mode_commands.h"
#include "sim_audio_system.h"

namespace velloran::testing {
namespace {

using settings::RecordingMode;

settings::AppSettings in_mode(RecordingMode mode) {
  settings::AppSettings settings;
  settings.recording_mode = mode;
  return settings;
}

struct ModeCase {
  const char* word;
  RecordingMode before;
  std::optional<RecordingMode> after;  // none: refused
};

const ModeCase kModes[] = {
    {"toggle", RecordingMode::PushToTalk, RecordingMode::Toggle},
    {"push_to_talk", RecordingMode::Toggle, RecordingMode::PushToTalk},
    {"pushtotalk", RecordingMode::Toggle, RecordingMode::PushToTalk},
    {"Toggle", RecordingMode::PushToTalk, std::nullopt},
};

class RecordingModeChange : public GlueFixture, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(RecordingModeChange, ReachesSettingsFileAndHookOrIsRefused) {
  const ModeCase& c = GetParam();
  start({.settings = in_mode(c.before)});
  auto changed = commands::hotkey::change_recording_mode(*state_, c.word);
  const RecordingMode expected = c.after.value_or(c.before);
  if (c.after) {
    ASSERT_TRUE(changed.has_value()) << changed.error();
    EXPECT_EQ(file_settings()->recording_mode, expected);
  } else {
    ASSERT_FALSE(changed.has_value());
    EXPECT_EQ(changed.error(), std::string("Invalid recording mode: ") + c.word);
    EXPECT_FALSE(file_settings().has_value());
  }
  EXPECT_EQ(memory_settings().recording_mode, expected);
  EXPECT_EQ(hook_state().current_mode(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordingModeChange, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.word); });

struct FallbackCase {
  const char* name;
  RecordingMode mode;
  bool recording_before;
  const char* phase;
  bool recording_after;
  const char* error;  // empty: none
};

const FallbackCase kFallbacks[] = {
    {"PushToTalkPressStarts", RecordingMode::PushToTalk, false, "press", true, ""},
    {"PushToTalkReleaseStops", RecordingMode::PushToTalk, true, "release", false, ""},
    {"TogglePressStarts", RecordingMode::Toggle, false, "press", true, ""},
    {"TogglePressWhileRecordingStops", RecordingMode::Toggle, true, "press", false, ""},
    {"ToggleReleaseDoesNothing", RecordingMode::Toggle, false, "release", false, ""},
    {"UnknownPhase", RecordingMode::PushToTalk, false, "hold", false, "Invalid hotkey fallback phase: hold"},
};

class HotkeyFallback : public GlueFixture, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(HotkeyFallback, ChoosesTheActionFromPhaseModeAndRecordingState) {
  const FallbackCase& c = GetParam();
  start({.settings = in_mode(c.mode), .input_hooks = true, .audio = true});
  if (c.recording_before) {
    ASSERT_TRUE(coordinator().handle_event(bus::event::HotkeyPressed{bus::HotkeyAction::Start}).has_value());
    ASSERT_TRUE(coordinator().state()->is_recording());
  }

  auto triggered = commands::hotkey::trigger_hotkey_fallback(*state_, c.phase);
  if (*c.error) {
    ASSERT_FALSE(triggered.has_value());
    EXPECT_EQ(triggered.error(), c.error);
  } else {
    EXPECT_TRUE(triggered.has_value()) << triggered.error();
  }
  // The command returns only once the start or the whole stop is done.
  EXPECT_EQ(coordinator().state()->is_recording(), c.recording_after);
  EXPECT_FALSE(coordinator().state()->is_processing());
}

INSTANTIATE_TEST_SUITE_P(Cases, HotkeyFallback, ::testing::ValuesIn(kFallbacks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velloran::testing
