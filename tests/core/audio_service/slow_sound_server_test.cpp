// The system volume's changes wait for the sound server; the recording's start and stop do not.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "held_endpoints.h"
#include "platform/windows/audio_mute.h"
#include "service_rig.h"

namespace velloran::core::testing {
namespace {

using audio_service::AudioService;
constexpr float kDucked = kSpeakerVolume * 0.1f;

std::optional<platform::windows::RecoverySnapshot> snapshot_in(const std::filesystem::path& data_dir) {
  std::ifstream in(data_dir / platform::windows::kRecoverySnapshotFileName);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return platform::windows::parse_recovery_snapshot(text.str());
}

TEST(SlowSoundServer, StartAndStopReturnWhileTheVolumeWaitsAndItsChangesKeepTheirOrder) {
  using Step = std::function<Expected<void, ServiceError>(AudioService&)>;
  const Step start = [](AudioService& s) { return s.start_recording(); };
  const Step stop = [](AudioService& s) { return s.stop_recording(); };
  const Step cancel = [](AudioService& s) { return s.cancel_recording(); };
  struct Case {
    std::string name;
    std::vector<Step> steps;
    float volume;  // once the server answers
    bool journalled;  // the snapshot of the lowering still in force is on disk
  };
  const std::vector<Case> cases = {
      {"start, stop", {start, stop}, kSpeakerVolume, false},
      {"start, cancel", {start, cancel}, kSpeakerVolume, false},
      {"start, stop, start", {start, stop, start}, kDucked, true},
      {"start, stop, start, stop", {start, stop, start, stop}, kSpeakerVolume, false},
  };
  for (const auto& c : cases) {
    ServiceRig rig;
    rig.add_device("Desk Microphone", 16000);
    auto& service = rig.build();
    ASSERT_FLOAT_EQ(rig.speaker_volume(), kSpeakerVolume) << c.name;
    std::future<void> steps;  // before the hold: a step still waiting ends once it is released
    fixtures::HeldEndpoints held(*rig.system.endpoints);
    steps = std::async(std::launch::async, [&] {
      for (const auto& step : c.steps) EXPECT_TRUE(step(service).has_value()) << c.name;
    });
    ASSERT_EQ(steps.wait_for(fixtures::kEventuallyLimit), std::future_status::ready)
        << c.name << ": waited for the sound server";
    EXPECT_TRUE(fixtures::eventually([&] { return rig.system.endpoints->held_calls() == 1; })) << c.name;
    EXPECT_FLOAT_EQ(rig.system.endpoints->volume("speakers"), kSpeakerVolume) << c.name;
    held.release();
    EXPECT_FLOAT_EQ(rig.speaker_volume(), c.volume) << c.name;
    auto snapshot = snapshot_in(rig.data_dir());
    EXPECT_EQ(snapshot.has_value(), c.journalled) << c.name;
    if (snapshot) {
      EXPECT_FLOAT_EQ(snapshot->previous_volume, kSpeakerVolume) << c.name;
    }
  }
}

}  // namespace
}  // namespace velloran::core::testing
