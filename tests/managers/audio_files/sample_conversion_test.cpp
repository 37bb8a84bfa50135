#include "managers/audio_files/sample_conversion.h"
#include "pcm16_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velloran::managers::audio_files;

TEST(SampleConversion, ClampingAndSaturationTable) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float sample;
    std::int16_t clamped;    // saved recordings
    std::int16_t saturated;  // failsafe ring
  };
  const Case cases[] = {
      {0.0f, 0, 0},
      {1.0f, 32767, 32767},
      {-1.0f, -32767, -32767},
      {1.5f, 32767, 32767},
      {-1.5f, -32767, -32768},
      {0.5f, 16383, 16383},     // 16383.5 truncates toward zero
      {-0.5f, -16383, -16383},  // and so does -16383.5
      {0.000015f, 0, 0},
      {-0.000015f, 0, 0},
      {kInf, 32767, 32767},
      {-kInf, -32767, -32768},
      {std::numeric_limits<float>::quiet_NaN(), 0, 0},
      {-std::numeric_limits<float>::quiet_NaN(), 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_pcm16_clamped(c.sample), c.clamped) << c.sample;
    EXPECT_EQ(to_pcm16_saturated(c.sample), c.saturated) << c.sample;
  }
}

TEST(SampleConversion, ReadingDividesBy32767) {
  EXPECT_EQ(velloran::fixtures::from_pcm16(32767), 1.0f);
  EXPECT_EQ(velloran::fixtures::from_pcm16(-32767), -1.0f);
  EXPECT_LT(velloran::fixtures::from_pcm16(-32768), -1.0f);
  EXPECT_EQ(velloran::fixtures::from_pcm16(0), 0.0f);
}
