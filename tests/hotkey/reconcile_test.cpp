#include "platform/windows/input_hooks_reconcile.h"

#include <gtest/gtest.h>

#include "hook_fixture.h"
#include "log_capture.h"
#include "support/log.h"

namespace velloran::testing {
namespace {

using settings::RecordingMode;

// One 20 ms poll: what the keyboard reads at that moment and whether the release goes out.
struct Poll {
  std::vector<std::uint32_t> down_codes;
  bool releases;
};

struct ReconcileCase {
  const char* name;
  const char* hotkey;
  RecordingMode mode;
  bool recording;
  bool processing;
  std::vector<Poll> polls;  // the first poll comes 20 ms after the press
};

class Reconcile : public HookProcFixture {
 protected:
  // Polls every 20 ms from the press; answers the index of each poll that sent the release.
  std::vector<std::size_t> run(const std::vector<Poll>& polls) {
    std::vector<std::size_t> releases;
    bool previous_up = false;
    for (std::size_t i = 0; i < polls.size(); ++i) {
      clock_.advance(std::chrono::milliseconds(20));
      for (std::uint32_t code : {0x10u, 0x11u, 0x12u, 0x5Bu, 0x5Cu, 0xA0u, 0xA1u, 0xA2u, 0xA3u, 0xA4u, 0xA5u})
        keyboard_.set_key_state(code, false);
      for (std::uint32_t code : polls[i].down_codes) keyboard_.set_key_state(code, true);
      std::size_t queries = keyboard_.key_state_queries();
      previous_up = platform::windows::reconcile_missing_release(*shared_, environment(), previous_up);
      EXPECT_LE(keyboard_.key_state_queries() - queries, 3u) << "poll " << i;
      if (!drain().empty()) releases.push_back(i);
    }
    return releases;
  }
};

const Poll kUp{{}, false};
const Poll kUpReleases{{}, true};

TEST_F(Reconcile, PollTable) {
  const ReconcileCase cases[] = {
      // 20 and 40 ms are too early; 60 ms is the first up poll, 80 ms the second.
      {"release on the second up poll at 60 ms or later", "RightCtrl", RecordingMode::PushToTalk, true, false,
       {kUp, kUp, kUp, kUpReleases, kUp}},
      {"a down poll resets the count", "RightCtrl", RecordingMode::PushToTalk, true, false,
       {kUp, kUp, kUp, {{0xA3}, false}, kUp, kUpReleases}},
      {"the generic code holds the key down", "RightCtrl", RecordingMode::PushToTalk, true, false,
       {kUp, kUp, {{0x11}, false}, kUp, kUpReleases}},
      {"the other side holds the key down too", "RightShift", RecordingMode::PushToTalk, true, false,
       {kUp, kUp, {{0xA0}, false}, {{0xA0}, false}, kUp, kUpReleases}},
      {"a windows key reads only itself", "LWin", RecordingMode::PushToTalk, true, false,
       {kUp, kUp, {{0x5C}, false}, kUpReleases}},
      {"not while the coordinator is not recording", "RightCtrl", RecordingMode::PushToTalk, false, false,
       {kUp, kUp, kUp, kUp, kUp}},
      {"not while processing", "RightCtrl", RecordingMode::PushToTalk, true, true, {kUp, kUp, kUp, kUp, kUp}},
      {"not in toggle mode", "RightCtrl", RecordingMode::Toggle, true, false, {kUp, kUp, kUp, kUp, kUp}},
      {"not for combinations", "Ctrl+A", RecordingMode::PushToTalk, true, false, {kUp, kUp, kUp, kUp, kUp}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_state();
    use_hotkey(c.hotkey, c.mode);
    auto parsed = platform::windows::parse_hotkey(c.hotkey);
    std::uint32_t key = parsed->key.value();
    if (!parsed->is_single_modifier) down(0xA2);
    down(key);
    shared_->recording_active = c.recording;
    shared_->processing_active = c.processing;
    drain();
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < c.polls.size(); ++i)
      if (c.polls[i].releases) expected.push_back(i);
    EXPECT_EQ(run(c.polls), expected);
  }
}

TEST_F(Reconcile, ReleaseIsLoggedClearsTheStateAndALateKeyUpStopsAgain) {
  fixtures::ScopedLogCapture capture(log::Level::Warn);
  use_hotkey("RightCtrl", RecordingMode::PushToTalk);
  keyboard_.set_cursor_position(os::ScreenPoint{7, 8});
  down(0xA3);
  shared_->recording_active = true;
  drain();
  run({kUp, kUp, kUp, kUpReleases});
  EXPECT_FALSE(shared_->main_pressed.load());
  EXPECT_EQ(shared_->press_time_ms.load(), 0u);
  EXPECT_TRUE(capture->contains(log::Level::Warn,
                                "InputHook: reconciled missing single-modifier key-up for VK=0xA3 after 80ms"));
  // The real key-up arriving late follows the push-to-talk rule and stops once more.
  up(0xA3);
  EXPECT_EQ(drain_letters(), "U");
}

TEST_F(Reconcile, APressTimeOfZeroNeverReleases) {
  use_hotkey("RightCtrl", RecordingMode::PushToTalk);
  clock_.set_system_now(std::chrono::system_clock::time_point(std::chrono::seconds(-1)));
  down(0xA3);
  shared_->recording_active = true;
  clock_.set_system_now(std::chrono::system_clock::time_point(kStartTime));
  drain();
  EXPECT_TRUE(run({kUp, kUp, kUp, kUp, kUp}).empty());
}

}  // namespace
}  // namespace velloran::testing
