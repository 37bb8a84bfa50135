// Stopping a recording: resampling, the minimum length, the silence gate and the hand-off to
// recognition on the real library with the tiny model.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <latch>
#include <optional>
#include <thread>

#include "audio_service_access.h"
#include "channel_access.h"
#include "core/audio_service/audio_service.h"
#include "core/audio_service/capture_session.h"
#include "core/whisper/library.h"
#include "log_capture.h"
#include "poison.h"
#include "service_rig.h"
#include "support/log.h"

namespace velloran::core::testing {

using audio_service::AudioService;

namespace {

using audio_service::current_mic_level_milli;
using log::Level;

constexpr std::string_view kTarget = "core::audio_service";

std::string gate_line(std::string_view rms, std::string_view threshold, std::string_view level) {
  return fmt::format(
      "AudioService: skipped transcription due to silence gate (max_window_rms={}, threshold={}, level={})", rms,
      threshold, level);
}

// Records the samples on a fresh service and stops.
struct Recording {
  std::uint32_t rate = 16000;
  std::uint16_t channels = 1;
  std::vector<float> samples;
  float gate_level = 28.0f;
};

AudioService& record(ServiceRig& rig, const Recording& recording) {
  auto device = rig.add_device("Desk Microphone", recording.rate, recording.channels);
  rig.settings.silence_gate_level = recording.gate_level;
  auto& service = rig.build();
  EXPECT_TRUE(service.start_recording().has_value());
  device->push_buffer(recording.samples);
  EXPECT_TRUE(device->wait_until_delivered());
  EXPECT_TRUE(service.stop_recording().has_value());
  return service;
}

// A library whose inference waits until the test lets it go, and which tells when its model is
// freed.
struct HeldInference {
  std::latch entered{1};
  std::latch released{1};
  std::atomic<bool> model_freed = false;
};

class HeldState final : public whisper::InferenceState {
 public:
  HeldState(std::shared_ptr<whisper::LoadedModel> model, HeldInference& held) : model_(std::move(model)), held_(held) {}
  int run(const whisper::DecodeParams&, std::span<const float>) override {
    held_.entered.count_down();
    held_.released.wait();
    return 0;
  }
  int segment_count() const override { return 0; }
  const char* segment_text(int) const override { return nullptr; }

 private:
  std::shared_ptr<whisper::LoadedModel> model_;
  HeldInference& held_;
};

class HeldModel final : public whisper::LoadedModel {
 public:
  explicit HeldModel(HeldInference& held) : held_(held) {}
  ~HeldModel() override { held_.model_freed = true; }
  std::unique_ptr<whisper::InferenceState> create_state() override {
    return std::make_unique<HeldState>(shared_from_this(), held_);
  }
  std::optional<std::vector<std::int32_t>> tokenize(const std::string&, int) override { return std::nullopt; }

 private:
  HeldInference& held_;
};

class HeldLibrary final : public whisper::RecognitionLibrary {
 public:
  explicit HeldLibrary(HeldInference& held) : held_(held) {}
  std::shared_ptr<whisper::LoadedModel> load(const std::string&, const whisper::ContextParams&) override {
    return std::make_shared<HeldModel>(held_);
  }
  std::vector<whisper::GpuDevice> gpu_devices() override { return {}; }
  bool knows_language(const std::string&) override { return true; }

 private:
  HeldInference& held_;
};

class StopPipeline : public ::testing::Test {
 protected:
  fixtures::ScopedLogCapture capture;
  ServiceRig rig;
};

TEST_F(StopPipeline, StereoAt48kHzIsRecognisedOnTheTinyModel) {
  auto& service = record(rig, {.rate = 48000, .channels = 2, .samples = tone(48000, 48000, 2)});
  EXPECT_FALSE(service.is_running());
  EXPECT_EQ(current_mic_level_milli.load(), 0u);
  auto levels = rig.levels.levels();
  ASSERT_GE(levels.size(), 3u);
  EXPECT_GT(levels[levels.size() - 2], 0.5f);  // the tone, then 0.0 from the stop
  EXPECT_EQ(levels.back(), 0.0f);
  EXPECT_FLOAT_EQ(rig.speaker_volume(), kSpeakerVolume);
  ASSERT_TRUE(fixtures::AudioServiceAccess::last_recording(service).has_value());
  EXPECT_EQ(fixtures::AudioServiceAccess::last_recording(service)->size(), 16000u);
  EXPECT_EQ(fixtures::AudioServiceAccess::last_recording_duration_ms(service), 1000u);

  auto result = await_result(service);
  EXPECT_TRUE(result.has_value()) << result.error();
  EXPECT_FALSE(service.take_transcription_receiver().has_value());  // taken once
  EXPECT_TRUE(capture->contains(Level::Debug, "mic-level-session: invalidate id=1"));
  EXPECT_TRUE(capture->contains(Level::Info, "AudioService: Restoring system audio volume"));
  EXPECT_TRUE(capture->contains(Level::Info, "AudioService: Recording stopped"));
  EXPECT_TRUE(capture->contains(Level::Debug, "Starting transcription: 16000 samples"));
  EXPECT_TRUE(capture->contains(Level::Info, "Whisper decode options: no_timestamps=false flash_attn=false"));
  EXPECT_TRUE(logged_with_prefix(capture.captured(), Level::Info, "Whisper backend: CPU (forced by MARVOLEN_FORCE_CPU"));
  EXPECT_TRUE(logged_with_prefix(capture.captured(), Level::Info, "Whisper inference took "));
}

TEST(StopPipelineAtOnce, ShortOrSilentRecordingsAnswerWithoutRecognition) {
  std::vector<float> zeros_then_quiet_click(3200, 0.0f);
  zeros_then_quiet_click.push_back(std::nextafter(0.004f, 0.0f));
  std::vector<float> quiet(16000);
  for (std::size_t i = 0; i < quiet.size(); ++i) quiet[i] = (i % 2 == 0) ? 0.02f : -0.02f;
  struct Case {
    std::string name;
    Recording recording;
    std::size_t samples_kept;
    std::string text;
    std::optional<std::string> gate_line;
  };
  const std::vector<Case> cases = {
      {"3199 samples at 16 kHz", {.samples = tone(3199, 16000)}, 3199, "", {}},
      {"9598 samples at 48 kHz give 3199", {.rate = 48000, .samples = tone(9598, 48000)}, 3199, "", {}},
      {"a second of zeros", {.samples = std::vector<float>(16000, 0.0f)}, 16000, "[BLANK_AUDIO]",
       gate_line("0.000000", "0.011280", "28.0")},
      {"quiet speech under a gate level above 100",
       {.samples = quiet, .gate_level = 150.0f},
       16000,
       "[BLANK_AUDIO]",
       gate_line("0.020000", "0.030000", "150.0")},
      {"loudest window just under the floor", {.samples = zeros_then_quiet_click, .gate_level = 0.0f}, 3201,
       "[BLANK_AUDIO]", gate_line("0.004000", "0.004000", "0.0")},
  };
  for (const auto& c : cases) {
    fixtures::ScopedLogCapture capture;
    ServiceRig rig;
    auto& service = record(rig, c.recording);

    EXPECT_EQ(fixtures::AudioServiceAccess::last_recording(service)->size(), c.samples_kept) << c.name;
    EXPECT_EQ(fixtures::AudioServiceAccess::last_recording_duration_ms(service), c.samples_kept * 1000 / 16000) << c.name;
    auto receiver = service.take_transcription_receiver();
    ASSERT_TRUE(receiver.has_value()) << c.name;
    auto result = fixtures::ChannelAccess::try_recv(*receiver);  // sent before the stop returned
    ASSERT_TRUE(result.has_value()) << c.name;
    EXPECT_EQ(*result, whisper::TranscriptionResult(c.text)) << c.name;
    EXPECT_EQ(fixtures::ChannelAccess::try_recv(*receiver).error(), fixtures::TryRecvError::Disconnected) << c.name;
    if (c.gate_line) {
      EXPECT_TRUE(capture->contains(Level::Info, *c.gate_line)) << c.name;
    }
    EXPECT_FALSE(capture->contains(Level::Debug, "Starting transcription: " + std::to_string(c.samples_kept) +
                                                     " samples"))
        << c.name;
  }
}

TEST(StopPipelineToRecognition, RecordingsAtTheLimitsAreRecognised) {
  std::vector<float> zeros_then_click(3200, 0.0f);
  zeros_then_click.push_back(0.004f);  // the loudest window equals the threshold
  struct Case {
    std::string name;
    Recording recording;
    std::size_t samples;
  };
  const std::vector<Case> cases = {
      {"exactly 3200 samples at 16 kHz", {.samples = tone(3200, 16000)}, 3200},
      {"9599 samples at 48 kHz give 3200", {.rate = 48000, .samples = tone(9599, 48000)}, 3200},
      {"loudest window equal to the threshold", {.samples = zeros_then_click, .gate_level = 0.0f}, 3201},
  };
  for (const auto& c : cases) {
    fixtures::ScopedLogCapture capture;
    ServiceRig rig;
    auto& service = record(rig, c.recording);
    auto result = await_result(service);
    EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error();
    EXPECT_TRUE(capture->contains(Level::Debug, "Starting transcription: " + std::to_string(c.samples) + " samples"))
        << c.name;
  }
}

// Putting the volume back waits for the sound server; the recording goes to recognition first.
TEST_F(StopPipeline, TheRecordingGoesToRecognitionBeforeTheVolumeComesBack) {
  auto device = rig.add_device("Desk Microphone", 16000);
  auto& service = rig.build();
  std::optional<float> volume_at_hand_over;
  service.keep_before_recognition([&] {
    volume_at_hand_over = rig.speaker_volume();
    return whisper::BeforeRecognition{};
  });
  ASSERT_TRUE(service.start_recording().has_value());
  const float ducked = rig.speaker_volume();
  ASSERT_LT(ducked, kSpeakerVolume) << "the recording lowers the speakers";
  device->push_buffer(tone(16000, 16000));
  ASSERT_TRUE(device->wait_until_delivered());
  ASSERT_TRUE(service.stop_recording().has_value());
  ASSERT_TRUE(volume_at_hand_over.has_value()) << "the recording never went to recognition";
  EXPECT_FLOAT_EQ(*volume_at_hand_over, ducked);
  EXPECT_FLOAT_EQ(rig.speaker_volume(), kSpeakerVolume) << "the stop gives the volume back all the same";
  EXPECT_TRUE(await_result(service).has_value());
}

TEST_F(StopPipeline, StopWithoutARecordingGivesTheEmptyText) {
  auto& service = rig.build();
  ASSERT_TRUE(service.stop_recording().has_value());
  EXPECT_EQ(fixtures::AudioServiceAccess::last_recording(service), std::vector<float>{});
  EXPECT_EQ(fixtures::AudioServiceAccess::last_recording_duration_ms(service), 0u);
  EXPECT_EQ(await_result(service), whisper::TranscriptionResult(""));
  EXPECT_TRUE(capture->contains(Level::Debug, "mic-level-session: invalidate id=<none>"));
  EXPECT_FALSE(capture->contains(Level::Info, "AudioService: Restoring system audio volume"));
}

TEST_F(StopPipeline, EveryStopReplacesThePendingResult) {
  auto& service = rig.build();
  ASSERT_TRUE(service.stop_recording().has_value());
  auto first = service.take_transcription_receiver();
  ASSERT_TRUE(service.stop_recording().has_value());
  ASSERT_TRUE(service.stop_recording().has_value());
  auto last = service.take_transcription_receiver();
  ASSERT_TRUE(first && last);
  EXPECT_EQ(fixtures::ChannelAccess::try_recv(*first).value(), whisper::TranscriptionResult(""));
  EXPECT_EQ(fixtures::ChannelAccess::try_recv(*last).value(), whisper::TranscriptionResult(""));
}

TEST_F(StopPipeline, PoisonedBufferFailsStopAndCancelAfterClosingTheCapture) {
  auto device = rig.add_device("Desk Microphone", 16000);
  auto& service = rig.build();
  ASSERT_TRUE(service.stop_recording().has_value());  // an earlier result that stays
  ASSERT_TRUE(service.start_recording().has_value());
  poison(*fixtures::AudioServiceAccess::capture_buffer(service));
  const std::string failure = "Audio error: Failed to acquire captured buffer lock: poisoned lock: another task failed inside";

  auto stopped = service.stop_recording();
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().message(), failure);
  EXPECT_EQ(device->open_streams(), 0u);
  EXPECT_FALSE(service.is_running());
  EXPECT_FLOAT_EQ(rig.speaker_volume(), kSpeakerVolume);
  EXPECT_EQ(fixtures::AudioServiceAccess::last_recording(service), std::vector<float>{});
  EXPECT_TRUE(service.take_transcription_receiver().has_value());

  auto wrapped = service.stop();
  ASSERT_FALSE(wrapped.has_value());
  EXPECT_EQ(wrapped.error().kind(), AppError::Kind::Platform);
  EXPECT_EQ(wrapped.error().message(), "Platform error: Failed to stop recording: " + failure);

  ASSERT_TRUE(service.start_recording().has_value());  // a poisoned buffer only skips the reset
  auto cancelled = service.cancel_recording();
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error().message(), failure);
  EXPECT_EQ(device->open_streams(), 0u);
  EXPECT_EQ(fixtures::AudioServiceAccess::last_recording(service), std::vector<float>{});
}

TEST_F(StopPipeline, SettingsChangedMeanwhileReachTheTranscription) {
  auto device = rig.add_device("Desk Microphone", 16000);
  auto& service = rig.build();
  ASSERT_TRUE(service.start_recording().has_value());
  rig.settings.whisper_no_timestamps = true;
  rig.settings.custom_words = {"Kubernetes", "Grafana"};
  ASSERT_TRUE(service.update_config(rig.settings).has_value());
  device->push_buffer(tone(16000, 16000));
  ASSERT_TRUE(device->wait_until_delivered());
  rig.system.env->set("MARVOLEN_METAL_FLASH_ATTN", "yes");
  ASSERT_TRUE(service.stop_recording().has_value());
  EXPECT_TRUE(await_result(service).has_value());
  EXPECT_TRUE(capture->contains(Level::Info, "Whisper decode options: no_timestamps=true flash_attn=true"));
  EXPECT_TRUE(logged_with_prefix(capture.captured(), Level::Debug, "Injected "));
}

// The recognition thread must be done with the model and the service's parts before the
// service is gone; a process that ends right after would otherwise pull them from under it.
TEST_F(StopPipeline, DestroyingTheServiceWaitsForItsTranscription) {
  HeldInference held;
  auto device = rig.add_device("Desk Microphone", 16000);
  auto parts = rig.system.parts(rig.data_dir(), rig.clock);
  parts.recognition.library = std::make_shared<HeldLibrary>(held);
  auto created = AudioService::create(std::move(parts));
  ASSERT_TRUE(created.has_value());
  rig.service = std::move(*created);
  ASSERT_TRUE(rig.service->initialize(rig.settings).has_value());
  ASSERT_TRUE(rig.service->start_recording().has_value());
  device->push_buffer(tone(16000, 16000));
  ASSERT_TRUE(device->wait_until_delivered());
  ASSERT_TRUE(rig.service->stop_recording().has_value());
  held.entered.wait();

  std::thread destroyer([&] { rig.service.reset(); });
  held.released.count_down();
  destroyer.join();
  EXPECT_TRUE(held.model_freed);
}

}  // namespace
}  // namespace velloran::core::testing
