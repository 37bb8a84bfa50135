// A model that ended the program while the engine worked on it is not tried again: neither the
// warm-up nor a dictation touches it, and the user sees the model-missing state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "core/audio_service/audio_service.h"
#include "core/ui_callback.h"
#include "core/whisper/fatal_signal_note.h"
#include "core/whisper/model_marker.h"
#include "log_capture.h"
#include "process_slots.h"
#include "service_rig.h"
#include "support/log.h"
#include "whisper_model_fixture.h"
#include "audio_service_access.h"

namespace velloran::core::testing {

using audio_service::AudioService;

namespace {

using log::Level;

class HeldBackModel : public ::testing::Test {
 protected:
  HeldBackModel() {
    fixtures::empty_ui_callbacks();
    set_ui_state_callback([this](UiState state) {
      std::lock_guard lock(mutex_);
      states_.emplace_back(ui_state_name(state));
    });
  }
  ~HeldBackModel() override { fixtures::empty_ui_callbacks(); }

  AudioService& build() {
    auto parts = rig.system.parts(rig.data_dir(), rig.clock);
    parts.recognition.marker = std::make_shared<whisper::ModelMarker>(marker);
    auto created = AudioService::create(std::move(parts));
    EXPECT_TRUE(created.has_value());
    rig.service = std::move(*created);
    EXPECT_TRUE(rig.service->initialize(rig.settings).has_value());
    return *rig.service;
  }
  // The engine aborted the last run while it held the model.
  void left_by_a_run_that_died() {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      whisper::install_fatal_signal_note();
      whisper::ModelMarker run(marker);
      auto use = run.note(fixtures::tiny_model_path());
      whisper::EngineAtWork engine;
      std::abort();
    }
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  }
  std::vector<std::string> states() {
    std::lock_guard lock(mutex_);
    return states_;
  }

  fixtures::ScopedLogCapture capture;
  ServiceRig rig;
  std::filesystem::path marker = rig.temp.path() / "model-in-use";
  std::mutex mutex_;
  std::vector<std::string> states_;
};

TEST_F(HeldBackModel, NeitherTheWarmupNorADictationTriesItAgain) {
  left_by_a_run_that_died();
  auto device = rig.add_device("Desk Microphone", 16000);
  auto& service = build();
  service.start_model_warmup();
  const std::string line =
      "the model ended the program the last time it ran: " + fixtures::tiny_model_path().string();
  EXPECT_TRUE(capture->contains(Level::Error, line));
  EXPECT_EQ(states(), std::vector<std::string>{"error-missing-model"});

  ASSERT_TRUE(service.start_recording().has_value());
  device->push_buffer(tone(16000, 16000));
  ASSERT_TRUE(device->wait_until_delivered());
  ASSERT_TRUE(service.stop_recording().has_value());
  auto result = await_result(service);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Whisper model load failed: " + line);
  EXPECT_FALSE(logged_with_prefix(capture.captured(), Level::Info, "Whisper model lazy-loaded: "));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(marker) += whisper::kModelEndedSuffix));
}

TEST_F(HeldBackModel, AWarmupThatReturnsLeavesNoMarker) {
  auto& service = build();
  service.start_model_warmup();
  ASSERT_TRUE(fixtures::AudioServiceAccess::wait_for_warmup(service, std::chrono::seconds(120)));
  ASSERT_TRUE(logged_with_prefix(capture.captured(), Level::Info, "Warmup: inference took "));
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_TRUE(states().empty());
}

}  // namespace
}  // namespace velloran::core::testing
