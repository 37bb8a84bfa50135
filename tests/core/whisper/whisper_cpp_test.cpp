// The engine on the real recognition library and the generated tiny model.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "channel_access.h"
#include "core/whisper/transcription.h"
#include "core/whisper/whisper_library.h"
#include "log_capture.h"
#include "machine_skip.h"
#include "rig.h"
#include "software_gpu_as_hardware.h"
#include "support/log.h"
#include "whisper_model_fixture.h"

namespace velloran::core::whisper::testing {
namespace {

using log::Level;

std::vector<float> tone(float seconds) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * 16000));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.3f * std::sin(2.0f * std::numbers::pi_v<float> * 440.0f * static_cast<float>(i) / 16000.0f);
  return samples;
}

class RecognitionOnWhisperCpp : public ::testing::Test {
 protected:
  Rig rig;
  std::shared_ptr<RecognitionLibrary> library = whisper_cpp_library();
  RecognitionRuntime runtime = rig.runtime(library);
  WhisperContextSlot slot = make_whisper_context_slot();
  fixtures::ScopedLogCapture capture;

  void SetUp() override {
    rig.env->set("WHISPER_MODEL", fixtures::tiny_model_path().string());
    rig.cpu->set_physical_cores(2);
  }
  void warm_up() { model_warmup_thread(runtime, WarmupJob{.model_path = fixtures::tiny_model_path(), .slot = slot}); }

  bool only_software_gpu_devices() {
    auto devices = library->gpu_devices();
    for (const auto& device : devices)
      if (device.hardware) return false;
    return !devices.empty();
  }
};

TEST_F(RecognitionOnWhisperCpp, ForcedCpuWarmupThenTranscriptionWithCustomWords) {
  rig.env->set("MARVOLEN_FORCE_CPU", "1");
  warm_up();
  EXPECT_TRUE(logged_with_prefix(capture.captured(), Level::Info,
                                 "Whisper backend: CPU (forced by MARVOLEN_FORCE_CPU, flash_attn=false, loaded in "));
  EXPECT_TRUE(logged_with_prefix(capture.captured(), Level::Info, "Warmup: inference took "));
  EXPECT_TRUE(rig.status->status().session_force_cpu);

  auto [sender, receiver] = support::Channel<TranscriptionResult>::create();
  transcription_thread(runtime, TranscriptionJob{.result = std::move(sender),
                                                 .language = "en",
                                                 .custom_words = {"Kubernetes", "Grafana"},
                                                 .samples = tone(1.0f),
                                                 .slot = slot,
                                                 .model_changed = make_model_changed_flag()});
  auto result = fixtures::ChannelAccess::try_recv(receiver);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->has_value()) << result->error();
  EXPECT_TRUE(logged_with_prefix(capture.captured(), Level::Debug, "Injected "));
  EXPECT_FALSE(logged_with_prefix(capture.captured(), Level::Debug, "Injected 0 "));
  EXPECT_FALSE(logged_with_prefix(capture.captured(), Level::Info, "Whisper model lazy-loaded: "));
  EXPECT_TRUE(logged_with_prefix(capture.captured(), Level::Info, "Whisper inference took "));

  // The real tokenizer refuses a prompt of more than 256 tokens.
  std::vector<std::string> words(300, "Kubernetes");
  auto model = *slot->lock().value();
  EXPECT_EQ(tokenize_vocabulary(*model, vocabulary_prompt_text(words)),
            std::unexpected(std::string("Whisper failed to convert the provided text into tokens.")));
}

// A language code the library does not know would garble its task tokens; the dictation runs
// with detection instead, and the log says so once, not at every dictation.
TEST_F(RecognitionOnWhisperCpp, ALanguageTheLibraryDoesNotKnowIsDetectedAndToldOnce) {
  rig.env->set("MARVOLEN_FORCE_CPU", "1");
  warm_up();
  for (const char* language : {"Klingon", " klingon ", "KLINGON", "english", "de", "auto"}) {
    SCOPED_TRACE(language);
    auto [sender, receiver] = support::Channel<TranscriptionResult>::create();
    transcription_thread(runtime, TranscriptionJob{.result = std::move(sender),
                                                   .language = language,
                                                   .samples = tone(0.5f),
                                                   .slot = slot,
                                                   .model_changed = make_model_changed_flag()});
    auto result = fixtures::ChannelAccess::try_recv(receiver);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->has_value()) << result->error();
  }
  std::vector<std::string> notices;
  for (const auto& message : capture.captured().messages(Level::Warn))
    if (message.find("detecting the language instead") != std::string::npos) notices.push_back(message);
  EXPECT_EQ(notices, std::vector<std::string>{
                         "Language setting 'klingon' is not a language the recognition knows; detecting the language instead"});
}

TEST_F(RecognitionOnWhisperCpp, SimulatedGpuFailureFallsBackToTheCpu) {
  rig.env->set("MARVOLEN_SIMULATE_GPU_FAIL", "true");
  auto loaded = load_whisper_context(runtime, fixtures::tiny_model_path().string(), true);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(loaded->backend_description,
            "Whisper backend: CPU (fallback after Vulkan init failure, flash_attn=true, loaded in {X}ms)");
  EXPECT_NE(loaded->model->create_state(), nullptr);
  EXPECT_EQ(rig.status->status().gpu_failure_count, 1u);
}

TEST_F(RecognitionOnWhisperCpp, MissingFileLoadsNeitherWay) {
  rig.env->set("MARVOLEN_SIMULATE_GPU_FAIL", "1");
  auto loaded = load_whisper_context(runtime, (rig.temp.path() / "missing.bin").string(), false);
  EXPECT_EQ(loaded.error(), "Failed to load model after GPU fallback: Failed to create a new whisper context.");
}

TEST_F(RecognitionOnWhisperCpp, SoftwareGpuDeviceIsSkipped) {
  if (!only_software_gpu_devices())
    return fixtures::skip_on_this_machine("this machine has a hardware GPU or no GPU device");
  auto loaded = load_whisper_context(runtime, fixtures::tiny_model_path().string(), false);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_TRUE(loaded->backend_description.starts_with(
      "Whisper backend: CPU (no hardware GPU; skipped software Vulkan device '"))
      << loaded->backend_description;
  EXPECT_TRUE(logged_with_prefix(capture.captured(), Level::Info,
                                 "Loading Whisper on the CPU: no hardware GPU; skipped software Vulkan device '"));
  auto status = rig.status->status();
  EXPECT_EQ(status.actual_backend, "cpu");
  EXPECT_EQ(status.gpu_failure_count, 0u);
  EXPECT_TRUE(status.last_fallback_reason->starts_with("no hardware GPU; skipped software Vulkan device '"));
}

#ifdef VELLORAN_HAS_VULKAN
// Shader compilation makes this slow on a software device: one test covers the GPU load and
// the warm-up's inference on it.
TEST_F(RecognitionOnWhisperCpp, VulkanWarmupWhenASoftwareDeviceIsOfferedAsHardware) {
  if (library->gpu_devices().empty()) return fixtures::skip_on_this_machine("no Vulkan device on this machine");
  runtime.library = std::make_shared<fixtures::SoftwareGpuAsHardware>(library);
  warm_up();
  EXPECT_TRUE(logged_with_prefix(capture.captured(), Level::Info, "Whisper backend: Vulkan GPU (flash_attn=false, loaded in "));
  EXPECT_TRUE(logged_with_prefix(capture.captured(), Level::Info, "Warmup: inference took "));
  EXPECT_EQ(rig.status->status().actual_backend, "vulkan");
}
#endif

}  // namespace
}  // namespace velloran::core::whisper::testing
