// The level of one window, the median against clicks, the smoothing and its integer form.
#include "core/audio_service/level_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace velloran::core::audio_service {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(LevelMeter, WindowLengthIsTwentyMillisecondsWithAFloor) {
  struct Case {
    std::uint32_t rate;
    std::uint64_t frames;
  };
  for (auto c : std::vector<Case>{{48000, 960}, {44100, 882}, {16000, 320}, {3250, 65}, {3249, 64}, {8, 64}, {0, 64}})
    EXPECT_EQ(level_window_len(c.rate), c.frames) << c.rate;
}

TEST(LevelMeter, RawLevelRisesWithTheSquareRootAboveTheNoiseFloor) {
  struct Case {
    float rms;
    float level;
  };
  for (auto c : std::vector<Case>{{0.0f, 0.0f},
                                  {0.0012f, 0.0f},
                                  {0.005f, 0.2307f},
                                  {0.01f, 0.351f},
                                  {0.03f, 0.635f},
                                  {0.05f, 0.8266f},
                                  {0.0012f + 1.0f / 14.0f, 1.0f},
                                  {3.0f, 1.0f},
                                  {std::numeric_limits<float>::infinity(), 1.0f},
                                  {kNaN, 0.0f}})
    EXPECT_NEAR(raw_level(c.rms), c.level, 1e-4f) << c.rms;
}

TEST(LevelMeter, MedianOfThree) {
  struct Case {
    float a, b, c, median;
  };
  for (auto c : std::vector<Case>{{0.1f, 0.2f, 0.3f, 0.2f},
                                  {0.3f, 0.2f, 0.1f, 0.2f},
                                  {0.2f, 0.9f, 0.1f, 0.2f},
                                  {0.9f, 0.1f, 0.5f, 0.5f},
                                  {0.1f, 0.1f, 0.9f, 0.1f},
                                  {1.0f, 0.0f, 0.0f, 0.0f},
                                  {0.0f, 1.0f, 1.0f, 1.0f}})
    EXPECT_EQ(median_of_three(c.a, c.b, c.c), c.median) << c.a << " " << c.b << " " << c.c;
}

TEST(LevelMeter, SmoothingRisesFasterThanItFalls) {
  std::vector<float> up;
  for (float level = 0.0f; up.size() < 3;) up.push_back(level = smooth_level(level, 1.0f));
  EXPECT_FLOAT_EQ(up[0], 0.82f);
  EXPECT_FLOAT_EQ(up[1], 0.9676f);
  EXPECT_FLOAT_EQ(up[2], 0.994168f);

  std::vector<float> down;
  for (float level = 1.0f; down.size() < 3;) down.push_back(level = smooth_level(level, 0.0f));
  EXPECT_FLOAT_EQ(down[0], 0.51f);
  EXPECT_FLOAT_EQ(down[1], 0.2601f);
  EXPECT_FLOAT_EQ(down[2], 0.132651f);

  EXPECT_EQ(smooth_level(0.5f, 0.5f), 0.5f);
  EXPECT_EQ(smooth_level(0.0f, 5.0f), 1.0f);
  EXPECT_EQ(smooth_level(0.0f, -5.0f), 0.0f);
}

TEST(LevelMeter, MilliIsTruncatedAndNeverUndefined) {
  struct Case {
    float level;
    std::uint32_t milli;
  };
  for (auto c : std::vector<Case>{{0.0f, 0},
                                  {0.0009f, 0},
                                  {0.5f, 500},
                                  {0.9999f, 999},
                                  {1.0f, 1000},
                                  {-0.5f, 0},
                                  {7.0f, 1000},
                                  {kNaN, 0},
                                  {std::numeric_limits<float>::infinity(), 1000}})
    EXPECT_EQ(level_to_milli(c.level), c.milli) << c.level;
}

}  // namespace
}  // namespace velloran::core::audio_service
