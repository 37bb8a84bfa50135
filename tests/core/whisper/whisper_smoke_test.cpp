// The recognition library is really built and linked: the generated model loads and runs on
// the CPU and, where the build has it, on a Vulkan device, and computes there what it computes
// on the CPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "machine_skip.h"
#include "tiny_model_run.h"

namespace {

std::vector<float> run_once(bool use_gpu) {
  auto probabilities = velloran::fixtures::transcribe_tone_on_tiny_model(use_gpu);
  EXPECT_TRUE(probabilities.has_value()) << probabilities.error();
  return probabilities.value_or(std::vector<float>{});
}

// What the network's output gives on every run, whatever its random weights: a probability
// distribution over the languages, and not the even one that equal logits (an output never
// computed, all zeros) would give.
void expect_computed(const std::vector<float>& p) {
  ASSERT_GT(p.size(), 1u);
  EXPECT_TRUE(std::ranges::all_of(p, [](float x) { return std::isfinite(x) && x >= 0.0f && x <= 1.0f; }));
  EXPECT_NEAR(std::accumulate(p.begin(), p.end(), 0.0), 1.0, 1e-4);
  EXPECT_GT(std::ranges::max(p), std::ranges::min(p));
}

}  // namespace

TEST(WhisperSmoke, RunsOnTheCpu) { expect_computed(run_once(false)); }

#ifdef VELLORAN_HAS_VULKAN
TEST(WhisperSmoke, RunsOnVulkan) {
  if (!velloran::fixtures::has_gpu_device())
    return velloran::fixtures::skip_on_this_machine("no Vulkan device on this machine");
  const auto gpu = run_once(true);
  expect_computed(gpu);
  const auto cpu = run_once(false);
  ASSERT_EQ(gpu.size(), cpu.size());
  for (std::size_t i = 0; i < cpu.size(); ++i) EXPECT_NEAR(gpu[i], cpu[i], 5e-4) << "language " << i;
}
#endif
