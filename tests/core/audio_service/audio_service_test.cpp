// Starting, cancelling and reconfiguring recordings on the simulated sound system.
#include "core/audio_service/audio_service.h"

#include <gtest/gtest.h>

#include <fstream>

#include "audio_service_access.h"
#include "core/audio_service/capture_session.h"
#include "log_capture.h"
#include "service_rig.h"
#include "support/log.h"

namespace velloran::core::testing {
namespace {

using audio_service::active_capture_id;
using audio_service::current_mic_level_milli;
using log::Level;
using os::SampleFormat;

constexpr std::string_view kTarget = "core::audio_service";
constexpr float kDucked = kSpeakerVolume * 0.1f;

class AudioServiceOnSim : public ::testing::Test {
 protected:
  void expect_idle(const std::string& label = {}) {
    EXPECT_FALSE(rig.service->is_running()) << label;
    EXPECT_EQ(rig.service->capture_id(), std::nullopt) << label;
    EXPECT_EQ(active_capture_id.load(), 0u) << label;
  }
  void deliver(os::sim::SimInputDevice& device, std::vector<float> samples) {
    device.push_buffer(std::move(samples));
    ASSERT_TRUE(device.wait_until_delivered());
  }

  fixtures::ScopedLogCapture capture;
  ServiceRig rig;
};

TEST_F(AudioServiceOnSim, ServiceInterfaceAndCrashRecoveryAtInitialize) {
  // A ducking left behind by a crash is undone when the service initializes.
  std::filesystem::create_directories(rig.data_dir());
  std::ofstream(rig.data_dir() / "audio_mute_recovery.json")
      << R"({"endpoint_id":"speakers","previous_volume":0.6,"previous_mute_state":false})";
  rig.system.endpoints->set_volume("speakers", 0.06f);

  auto device = rig.add_device("Desk Microphone", 16000);
  auto& service = rig.build();
  EXPECT_EQ(service.name(), "AudioService");
  EXPECT_EQ(service.type_id(), std::type_index(typeid(audio_service::AudioService)));
  EXPECT_FLOAT_EQ(rig.speaker_volume(), 0.6f);
  EXPECT_TRUE(service.start().has_value());
  EXPECT_FALSE(service.is_running());
  EXPECT_TRUE(device->streams().empty());  // start opens nothing
  for (auto [level, text] : std::vector<std::pair<Level, std::string>>{
           {Level::Debug, "Initializing AudioService (dry_run: false)"},
           {Level::Info, "AudioService initialized (Whisper model will be lazy-loaded on first use)"},
           {Level::Info, "AudioService: Initializing with mute_while_recording=true"},
           {Level::Debug, "AudioService: Running crash recovery unmute check"},
           {Level::Info, "AudioService: Service started (ready for recording)"}})
    EXPECT_TRUE(capture->contains(level, text)) << text;
}

TEST_F(AudioServiceOnSim, StartOpensTheStreamAndDucksAfterIt) {
  auto device = rig.add_device("Desk Microphone", 48000, 2);
  auto& service = rig.build();
  ASSERT_TRUE(service.start_recording().has_value());

  EXPECT_TRUE(service.is_running());
  EXPECT_EQ(service.capture_id(), 1u);
  EXPECT_EQ(active_capture_id.load(), 1u);
  auto streams = device->streams();
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].parameters.channels, 2);
  EXPECT_EQ(streams[0].parameters.sample_rate, 48000u);
  EXPECT_EQ(streams[0].parameters.buffer_frames, std::nullopt);
  EXPECT_EQ(streams[0].sample_format, SampleFormat::F32);
  EXPECT_TRUE(streams[0].played);
  EXPECT_FLOAT_EQ(rig.speaker_volume(), kDucked);
  EXPECT_EQ(rig.levels.levels(), std::vector<float>{0.0f});  // cleared before the stream starts

  auto info = capture->messages(Level::Info, kTarget);
  auto at = [&](std::string_view text) { return std::find(info.begin(), info.end(), text) - info.begin(); };
  EXPECT_LT(at("AudioService: Applying system mute after stream startup"), at("AudioService: Recording started"));
  EXPECT_LT(at("AudioService: Recording started"), static_cast<std::ptrdiff_t>(info.size()));
  EXPECT_TRUE(capture->contains(Level::Debug, "mic-level-session: begin id=1"));
  EXPECT_TRUE(capture->contains(Level::Debug,
                                "AudioService: capture config selected (reason=preferred-native, sample_format=F32, "
                                "sample_rate=48000, channels=2)"));
}

TEST_F(AudioServiceOnSim, LoopbackInputsAreNeverDucked) {
  auto device = rig.add_device("Stereo Mix (Realtek Audio)", 16000);
  auto& service = rig.build();
  ASSERT_TRUE(service.start_recording().has_value());
  EXPECT_FLOAT_EQ(rig.speaker_volume(), kSpeakerVolume);
  EXPECT_TRUE(capture->contains(
      Level::Info, "AudioService: Skipping system mute for loopback-style input device 'Stereo Mix (Realtek Audio)'"));

  // Without the setting nothing is said about muting.
  rig.settings.mute_while_recording = false;
  ASSERT_TRUE(service.update_config(rig.settings).has_value());
  capture->clear();
  ASSERT_TRUE(service.start_recording().has_value());
  EXPECT_TRUE(capture->contains(Level::Info, "AudioService: Recording started"));
  for (const auto& line : capture->messages(Level::Info, kTarget))
    EXPECT_EQ(line.find("mute"), std::string::npos) << line;
}

TEST(AudioServiceStart, FailuresLeaveTheServiceIdle) {
  struct Case {
    std::string name;
    std::function<void(os::sim::SimInputDevice&)> script;
    std::optional<std::string> microphone;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"unknown microphone", {}, "Headset", "Audio error: Selected microphone 'Headset' is not available"},
      {"no default configuration",
       [](auto& d) { d.set_default_config(std::unexpected(std::string("device gone"))); },
       {},
       "Audio error: failed default input config: device gone"},
      {"unsupported format",
       [](auto& d) {
         os::StreamConfig i32{1, 48000, std::nullopt, SampleFormat::I32};
         d.set_default_config(i32);
         d.set_supported_configs(std::vector<os::SupportedConfigRange>{{1, 48000, 48000, std::nullopt, SampleFormat::I32}});
       },
       {},
       "Audio error: Unsupported sample format: I32"},
      {"stream not built", [](auto& d) { d.fail_build("device busy"); }, {}, "Audio error: device busy"},
      {"stream not started",
       [](auto& d) { d.fail_play("cannot start"); },
       {},
       "Audio error: stream play error: cannot start"},
  };
  for (const auto& c : cases) {
    ServiceRig local;
    auto device = local.add_device("Desk Microphone", 16000);
    if (c.script) c.script(*device);
    local.settings.selected_microphone = c.microphone;
    auto& service = local.build();
    auto started = service.start_recording();
    ASSERT_FALSE(started.has_value()) << c.name;
    EXPECT_EQ(started.error().kind(), ServiceError::Kind::Audio) << c.name;
    EXPECT_EQ(started.error().message(), c.error) << c.name;
    EXPECT_EQ(device->open_streams(), 0u) << c.name;
    EXPECT_FALSE(service.is_running()) << c.name;
    EXPECT_EQ(service.capture_id(), std::nullopt) << c.name;
    EXPECT_EQ(active_capture_id.load(), 0u) << c.name;
    EXPECT_EQ(current_mic_level_milli.load(), 0u) << c.name;
    EXPECT_FLOAT_EQ(local.speaker_volume(), kSpeakerVolume) << c.name;
  }
}

TEST_F(AudioServiceOnSim, StartWhileRecordingDiscardsTheFirstRecording) {
  auto device = rig.add_device("Desk Microphone", 16000);
  auto& service = rig.build();
  ASSERT_TRUE(service.start_recording().has_value());
  deliver(*device, std::vector<float>(1000, 0.1f));
  ASSERT_TRUE(service.start_recording().has_value());
  EXPECT_EQ(service.capture_id(), 2u);
  EXPECT_EQ(device->open_streams(), 1u);
  deliver(*device, std::vector<float>(500, 0.2f));

  ASSERT_TRUE(service.stop_recording().has_value());
  EXPECT_EQ(fixtures::AudioServiceAccess::last_recording(service), std::vector<float>(500, 0.2f));
}

TEST_F(AudioServiceOnSim, CancelDropsEverythingButTheLevel) {
  auto device = rig.add_device("Desk Microphone", 16000);
  auto& service = rig.build();
  ASSERT_TRUE(service.stop_recording().has_value());  // leaves a pending result and a recording
  ASSERT_TRUE(service.start_recording().has_value());
  deliver(*device, tone(960, 16000, 1, 0.5f));
  std::uint32_t level = current_mic_level_milli.load();
  EXPECT_GT(level, 0u);
  rig.levels.clear();

  ASSERT_TRUE(service.cancel_recording().has_value());
  EXPECT_EQ(device->open_streams(), 0u);
  EXPECT_FALSE(service.take_transcription_receiver().has_value());
  EXPECT_EQ(fixtures::AudioServiceAccess::last_recording(service), std::nullopt);
  EXPECT_EQ(fixtures::AudioServiceAccess::last_recording_duration_ms(service), 0u);
  EXPECT_TRUE(fixtures::AudioServiceAccess::capture_buffer(service)->lock().value()->empty());
  EXPECT_FLOAT_EQ(rig.speaker_volume(), kSpeakerVolume);
  EXPECT_EQ(current_mic_level_milli.load(), level);
  EXPECT_TRUE(rig.levels.levels().empty());
  EXPECT_TRUE(capture->contains(Level::Info, "AudioService: Recording cancelled without transcription"));
  expect_idle();

  // The next start clears the level; a cancel while idle only clears.
  ASSERT_TRUE(service.start_recording().has_value());
  EXPECT_EQ(current_mic_level_milli.load(), 0u);
  EXPECT_EQ(rig.levels.levels(), std::vector<float>{0.0f});
  ASSERT_TRUE(service.cancel_recording().has_value());
  ASSERT_TRUE(service.cancel_recording().has_value());
  expect_idle();
}

TEST_F(AudioServiceOnSim, MicrophoneSwitchWhileRecordingMovesToTheNewDevice) {
  auto desk = rig.add_device("Desk Mic", 16000);
  auto usb = rig.add_device("USB \"Pro\" Mic", 16000);
  auto& service = rig.build();
  ASSERT_TRUE(service.start_recording().has_value());
  deliver(*desk, std::vector<float>(1000, 0.1f));

  rig.settings.selected_microphone = "USB \"Pro\" Mic";
  ASSERT_TRUE(service.update_config(rig.settings).has_value());
  EXPECT_EQ(desk->open_streams(), 0u);
  ASSERT_EQ(usb->streams().size(), 1u);
  EXPECT_TRUE(usb->streams()[0].played);
  EXPECT_TRUE(service.is_running());
  EXPECT_EQ(service.capture_id(), 2u);
  EXPECT_EQ(active_capture_id.load(), 2u);
  EXPECT_FLOAT_EQ(rig.speaker_volume(), kDucked);  // restored, then lowered again by the new start
  EXPECT_TRUE(capture->contains(Level::Info,
                                R"(AudioService: selected microphone changed from None to Some("USB \"Pro\" Mic") )"
                                R"((recording_active=true, restart_stream=true))"));
  EXPECT_TRUE(capture->contains(Level::Debug, "mic-level-session: invalidate id=1 (mic switch/restart)"));

  deliver(*usb, std::vector<float>(500, 0.2f));
  ASSERT_TRUE(service.stop_recording().has_value());
  EXPECT_EQ(fixtures::AudioServiceAccess::last_recording(service), std::vector<float>(500, 0.2f));
}

TEST_F(AudioServiceOnSim, MicrophoneSwitchToAMissingDeviceWhileRecordingEndsIdle) {
  rig.add_device("Desk Mic", 16000);
  auto& service = rig.build();
  ASSERT_TRUE(service.start_recording().has_value());
  rig.settings.selected_microphone = "Gone Mic";
  rig.settings.selected_model = settings::WhisperModel::Turbo;
  auto updated = service.update_config(rig.settings);
  ASSERT_FALSE(updated.has_value());
  EXPECT_EQ(updated.error().kind(), AppError::Kind::Platform);
  EXPECT_EQ(updated.error().message(),
            "Platform error: Failed to switch microphone while recording: Audio error: Selected microphone 'Gone Mic' "
            "is not available");
  expect_idle();
  EXPECT_FLOAT_EQ(rig.speaker_volume(), kSpeakerVolume);
  EXPECT_FALSE(service.model_changed()->load());  // the rest of the update was not applied
}

TEST_F(AudioServiceOnSim, MicrophoneSwitchWhileIdleOnlyClearsTheLevel) {
  auto desk = rig.add_device("Desk Mic", 16000);
  rig.settings.selected_microphone = "Desk Mic";
  auto& service = rig.build();
  rig.settings.selected_microphone.reset();
  ASSERT_TRUE(service.update_config(rig.settings).has_value());
  EXPECT_TRUE(desk->streams().empty());
  EXPECT_EQ(rig.levels.levels(), std::vector<float>{0.0f});
  EXPECT_TRUE(capture->contains(Level::Info,
                                R"(AudioService: selected microphone changed from Some("Desk Mic") to None )"
                                R"((recording_active=false, restart_stream=false))"));
  EXPECT_TRUE(capture->contains(Level::Debug, "mic-level-session: invalidate id=<none> (mic switch)"));
}

TEST(AudioServiceSettings, OnlyAModelChangeMarksTheModelForReload) {
  struct Case {
    std::string name;
    std::function<void(settings::AppSettings&)> change;
    bool reload;
  };
  const std::vector<Case> cases = {
      {"custom words", [](auto& s) { s.custom_words = {"Kubernetes"}; }, false},
      {"language", [](auto& s) { s.selected_language = "de"; }, false},
      {"gate and timestamps",
       [](auto& s) {
         s.silence_gate_level = 90.0f;
         s.whisper_no_timestamps = true;
       },
       false},
      {"model", [](auto& s) { s.selected_model = settings::WhisperModel::Turbo; }, true},
      {"model path set", [](auto& s) { s.model_path = "/models/ggml-small-q5_1.bin"; }, true},
      {"model path absent again", [](auto& s) { s.model_path.reset(); }, false},
  };
  for (const auto& c : cases) {
    ServiceRig local;
    auto device = local.add_device("Desk Mic", 16000);
    auto& service = local.build();
    ASSERT_TRUE(service.start_recording().has_value());
    c.change(local.settings);
    ASSERT_TRUE(service.update_config(local.settings).has_value()) << c.name;
    EXPECT_EQ(service.model_changed()->load(), c.reload) << c.name;
    EXPECT_EQ(device->streams().size(), 1u) << c.name;  // no restart
  }
}

}  // namespace
}  // namespace velloran::core::testing
