#include "core/audio_service/silence_gate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velloran::core::audio_service {
namespace {

TEST(SilenceGate, ThresholdFollowsTheLevelWithinItsRange) {
  struct Case {
    float level;
    float threshold;
  };
  for (auto c : std::vector<Case>{{0.0f, 0.004f},
                                  {28.0f, 0.01128f},
                                  {50.0f, 0.017f},
                                  {100.0f, 0.030f},
                                  {150.0f, 0.030f},
                                  {-20.0f, 0.004f}})
    EXPECT_FLOAT_EQ(silence_threshold(c.level), c.threshold) << c.level;
  EXPECT_EQ(silence_threshold(0.0f), 0.004f);  // never fully off
  EXPECT_EQ(kGateSpan, 0.030f - 0.004f);
}

TEST(SilenceGate, EqualToTheThresholdPasses) {
  float threshold = silence_threshold(28.0f);
  EXPECT_FALSE(is_gated(threshold, threshold));
  EXPECT_TRUE(is_gated(std::nextafter(threshold, 0.0f), threshold));
  EXPECT_FALSE(is_gated(std::nextafter(threshold, 1.0f), threshold));
}

TEST(SilenceGate, LoudestWindowCountsNotTheAverage) {
  std::vector<float> samples(16000, 0.0f);
  // One 20 ms burst in a second of silence.
  for (std::size_t i = 3200; i < 3520; ++i) samples[i] = (i % 2 == 0) ? 0.5f : -0.5f;
  EXPECT_FLOAT_EQ(max_window_rms(samples), 0.5f);

  // The remainder is a window of its own: one sample after 3200 zeros.
  std::vector<float> tail(3201, 0.0f);
  tail.back() = -0.25f;
  EXPECT_EQ(max_window_rms(tail), 0.25f);

  // A burst split across two windows is measured in each of them.
  std::vector<float> split(640, 0.0f);
  for (std::size_t i = 160; i < 480; ++i) split[i] = 1.0f;
  EXPECT_FLOAT_EQ(max_window_rms(split), std::sqrt(0.5f));

  EXPECT_EQ(max_window_rms(std::vector<float>(3200, 0.0f)), 0.0f);
}

}  // namespace
}  // namespace velloran::core::audio_service
