// The recognition library is really built and linked: the generated model loads and runs on
// the CPU and, where the build has it, on a Vulkan device.
#include <gtest/gtest.h>
#include <whisper.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "whisper_model_fixture.h"

namespace {

std::vector<float> tone(float seconds, float hz) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * WHISPER_SAMPLE_RATE));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.3f * std::sin(2.0f * std::numbers::pi_v<float> * hz * static_cast<float>(i) / WHISPER_SAMPLE_RATE);
  return samples;
}

void quiet_log(ggml_log_level, const char*, void*) {}

void run_once(bool use_gpu) {
  whisper_log_set(quiet_log, nullptr);
  auto cparams = whisper_context_default_params();
  cparams.use_gpu = use_gpu;
  whisper_context* ctx = whisper_init_from_file_with_params_no_state(
      velloran::fixtures::tiny_model_path().c_str(), cparams);
  ASSERT_NE(ctx, nullptr);
  whisper_state* state = whisper_init_state(ctx);
  ASSERT_NE(state, nullptr);

  auto params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  params.n_threads = 2;
  params.language = "en";
  params.max_tokens = 8;
  params.temperature_inc = 0.0f;
  params.print_progress = false;
  params.print_realtime = false;
  params.print_timestamps = false;
  params.no_context = true;
  params.single_segment = true;
  auto samples = tone(1.0f, 440.0f);
  EXPECT_EQ(whisper_full_with_state(ctx, state, params, samples.data(), static_cast<int>(samples.size())), 0);
  EXPECT_GE(whisper_full_n_segments_from_state(state), 0);

  whisper_free_state(state);
  whisper_free(ctx);
}

}  // namespace

TEST(WhisperSmoke, RunsOnTheCpu) { run_once(false); }

#ifdef VELLORAN_HAS_VULKAN
TEST(WhisperSmoke, RunsOnVulkan) {
  bool has_device = false;
  for (size_t i = 0; i < ggml_backend_dev_count(); ++i)
    if (ggml_backend_dev_type(ggml_backend_dev_get(i)) != GGML_BACKEND_DEVICE_TYPE_CPU) has_device = true;
  if (!has_device) GTEST_SKIP() << "no Vulkan device on this machine";
  run_once(true);
}
#endif
