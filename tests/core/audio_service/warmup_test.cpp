// The model warm-up started by the service, on the real library with the tiny model.
#include <gtest/gtest.h>

#include <functional>

#include "core/audio_service/audio_service.h"
#include "log_capture.h"
#include "service_rig.h"
#include "support/log.h"
#include "whisper_model_fixture.h"
#include "audio_service_access.h"

namespace velloran::core::testing {
namespace {

using log::Level;

bool slot_filled(audio_service::AudioService& service) {
  auto guard = fixtures::AudioServiceAccess::whisper_context_slot(service)->lock();
  return guard && **guard != nullptr;
}

class ModelWarmup : public ::testing::Test {
 protected:
  // The service tells when the warm-up has ended, and its line whether it ran the model.
  bool warmed_up() {
    return fixtures::AudioServiceAccess::wait_for_warmup(*rig.service, std::chrono::seconds(120)) &&
           logged_with_prefix(capture.captured(), Level::Info, "Warmup: inference took ");
  }

  fixtures::ScopedLogCapture capture;
  ServiceRig rig;
};

TEST_F(ModelWarmup, LoadsTheModelBeforeTheFirstDictation) {
  auto device = rig.add_device("Desk Microphone", 16000);
  auto& service = rig.build();
  service.start_model_warmup();
  ASSERT_TRUE(warmed_up());
  EXPECT_TRUE(slot_filled(service));
  EXPECT_TRUE(logged_with_prefix(capture.captured(), Level::Info, "Warmup: model loaded in "));

  ASSERT_TRUE(service.start_recording().has_value());
  device->push_buffer(tone(16000, 16000));
  ASSERT_TRUE(device->wait_until_delivered());
  ASSERT_TRUE(service.stop_recording().has_value());
  EXPECT_TRUE(await_result(service).has_value());
  EXPECT_FALSE(logged_with_prefix(capture.captured(), Level::Info, "Whisper model lazy-loaded: "));
}

// Making a state takes long on the real library; a recording makes it while the user speaks.
TEST_F(ModelWarmup, EachRecordingMakesTheStateOfItsTranscriptionMeanwhile) {
  auto device = rig.add_device("Desk Microphone", 16000);
  auto& service = rig.build();
  service.start_model_warmup();
  ASSERT_TRUE(warmed_up());
  struct Case {
    const char* name;
    std::function<void()> end;
    bool transcribed;
  };
  const Case cases[] = {
      {"cancelled", [&] { ASSERT_TRUE(service.cancel_recording().has_value()); }, false},
      {"too short", [&] { ASSERT_TRUE(service.stop_recording().has_value()); }, false},
      {"spoken",
       [&] {
         device->push_buffer(tone(16000, 16000));
         ASSERT_TRUE(device->wait_until_delivered());
         ASSERT_TRUE(service.stop_recording().has_value());
         EXPECT_TRUE(await_result(service).has_value());
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capture->clear();
    ASSERT_TRUE(service.start_recording().has_value());
    EXPECT_TRUE(eventually([&] { return rig.prepared->waiting(); }));
    c.end();
    // Taken by the transcription or freed: none is kept while idle.
    EXPECT_TRUE(eventually([&] { return !rig.prepared->waiting(); }));
    EXPECT_EQ(logged_with_prefix(capture.captured(), Level::Info, "Whisper inference took "), c.transcribed);
  }
}

TEST_F(ModelWarmup, CpuOnlySettingLoadsOnTheCpu) {
  rig.system.env->unset("MARVOLEN_FORCE_CPU");
  rig.settings.hardware_acceleration_mode = settings::HardwareAccelerationMode::CpuOnly;
  rig.build().start_model_warmup();
  ASSERT_TRUE(warmed_up());
  EXPECT_TRUE(logged_with_prefix(capture.captured(), Level::Info,
                                 "Whisper backend: CPU (forced by hardware_acceleration_mode=cpu_only"));
}

TEST_F(ModelWarmup, ReadsTheSettingsFileAfresh) {
  rig.system.env->unset("WHISPER_MODEL");
  auto& service = rig.build();
  service.start_model_warmup();
  EXPECT_TRUE(capture->contains(Level::Info, "Warmup: no model path found, skipping"));

  // The file now names a model the service was not initialized with.
  auto custom = rig.data_dir() / "custom" / "my-model.bin";
  std::filesystem::create_directories(custom.parent_path());
  std::filesystem::copy_file(fixtures::tiny_model_path(), custom);
  rig.settings.model_path = custom.string();
  service.start_model_warmup();
  ASSERT_TRUE(warmed_up());
  EXPECT_TRUE(slot_filled(service));
}

TEST_F(ModelWarmup, UnreadableSettingsSearchForTheSmallModel) {
  rig.system.env->unset("WHISPER_MODEL");
  auto models = rig.data_dir() / "models";
  std::filesystem::create_directories(models);
  std::filesystem::copy_file(fixtures::tiny_model_path(), models / "ggml-small-q5_1.bin");
  rig.load_settings = [] { return AppResult<settings::AppSettings>(std::unexpected(AppError::settings("unreadable"))); };
  rig.build().start_model_warmup();
  ASSERT_TRUE(warmed_up());
}

}  // namespace
}  // namespace velloran::core::testing
