// The model warm-up started by the service, on the real library with the tiny model.
#include <gtest/gtest.h>

#include <functional>

#include "audio_service_access.h"
#include "core/audio_service/audio_service.h"
#include "core/system_audio_service.h"
#include "log_capture.h"
#include "os/sim/sim_desktop.h"
#include "service_rig.h"
#include "settings/paths.h"
#include "support/log.h"
#include "whisper_model_fixture.h"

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
    EXPECT_TRUE(eventually([&] { return rig.prepared->waiting(); }, fixtures::slow::kRecognition));
    c.end();
    // Taken by the transcription or freed: none is kept while idle.
    EXPECT_TRUE(eventually([&] { return !rig.prepared->waiting(); }, fixtures::slow::kRecognition));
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

// The warm-up loads what the next dictation would: the model of the settings given last.
TEST_F(ModelWarmup, WarmsTheModelOfTheSettingsGivenLast) {
  rig.system.env->unset("WHISPER_MODEL");
  auto& service = rig.build();
  service.start_model_warmup();
  EXPECT_TRUE(capture->contains(Level::Info, "Warmup: no model path found, skipping"));

  auto custom = rig.data_dir() / "custom" / "my-model.bin";
  std::filesystem::create_directories(custom.parent_path());
  std::filesystem::copy_file(fixtures::tiny_model_path(), custom);
  settings::AppSettings changed = rig.settings;
  changed.model_path = custom.string();
  ASSERT_TRUE(service.update_config(changed).has_value());
  service.start_model_warmup();
  ASSERT_TRUE(warmed_up());
  EXPECT_TRUE(slot_filled(service));
}

TEST_F(ModelWarmup, SettingsWithoutAPathSearchForTheSelectedModel) {
  rig.system.env->unset("WHISPER_MODEL");
  auto models = rig.data_dir() / "models";
  std::filesystem::create_directories(models);
  std::filesystem::copy_file(fixtures::tiny_model_path(), models / "ggml-large-v3-turbo-q5_0.bin");
  rig.settings.selected_model = settings::WhisperModel::Turbo;
  rig.build().start_model_warmup();
  ASSERT_TRUE(warmed_up());
}

// The service the program builds warms the model of the record the coordinator hands it, not
// the one settings.json names.
TEST_F(ModelWarmup, TheProgramsServiceWarmsTheModelOfTheRunningRecord) {
  os::sim::SimDesktop desktop;
  desktop.environment().set("MARVOLEN_FORCE_CPU", "1");
  desktop.environment().set(std::string(settings::kAppDataDirVariable), rig.data_dir().string());
  desktop.process().set_current_exe(rig.temp.path() / "app" / "velloran");
  desktop.process().set_current_dir(rig.temp.path() / "cwd");
  std::filesystem::create_directories(rig.data_dir());
  settings::AppSettings in_file;
  in_file.model_path = (rig.data_dir() / "gone" / "ggml-small-q5_1.bin").string();
  ASSERT_TRUE(settings::AppSettings::save(in_file, desktop.environment(), desktop.process(), desktop.file_trust()));
  auto running = rig.data_dir() / "custom" / "my-model.bin";
  std::filesystem::create_directories(running.parent_path());
  std::filesystem::copy_file(fixtures::tiny_model_path(), running);

  core::SystemEnvironment system{.facilities = desktop.facilities(),
                                 .audio = {rig.system.host, rig.system.endpoints, rig.system.cpu},
                                 .desktop = {},
                                 .clock = &rig.clock,
                                 .data_dir = rig.data_dir()};
  auto built = make_system_audio_service(system);
  ASSERT_TRUE(built.has_value());
  rig.service = std::move(*built);
  settings::AppSettings record;
  record.model_path = running.string();
  ASSERT_TRUE(rig.service->initialize(record).has_value());
  rig.service->start_model_warmup();
  ASSERT_TRUE(warmed_up());
  EXPECT_TRUE(slot_filled(*rig.service));
}

}  // namespace
}  // namespace velloran::core::testing
