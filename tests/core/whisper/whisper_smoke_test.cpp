// The recognition library is really built and linked: the generated model loads and runs on
// the CPU and, where the build has it, on a Vulkan device.
#include <gtest/gtest.h>

#include "tiny_model_run.h"

namespace {

void run_once(bool use_gpu) {
  auto segments = velloran::fixtures::transcribe_tone_on_tiny_model(use_gpu);
  ASSERT_TRUE(segments.has_value()) << segments.error();
  EXPECT_GE(*segments, 0);
}

}  // namespace

TEST(WhisperSmoke, RunsOnTheCpu) { run_once(false); }

#ifdef VELLORAN_HAS_VULKAN
TEST(WhisperSmoke, RunsOnVulkan) {
  if (!velloran::fixtures::has_gpu_device()) GTEST_SKIP() << "no Vulkan device on this machine";
  run_once(true);
}
#endif
