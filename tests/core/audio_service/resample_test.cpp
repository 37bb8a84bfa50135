#include "core/audio_service/resample.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace velloran::core::audio_service {
namespace {

std::vector<float> ramp(std::size_t n) {
  std::vector<float> samples(n);
  std::iota(samples.begin(), samples.end(), 0.0f);
  return samples;
}

TEST(Resample, LengthIsRoundedHalfAwayFromZero) {
  struct Case {
    std::size_t n;
    std::uint32_t rate;
    std::size_t length;
  };
  for (auto c : std::vector<Case>{{9599, 48000, 3200},
                                  {9598, 48000, 3199},
                                  {9600, 48000, 3200},
                                  {1, 48000, 0},
                                  {2, 48000, 1},
                                  {3, 32000, 2},  // 1.5 rounds up
                                  {441, 44100, 160},
                                  {100, 8000, 200},
                                  {0, 48000, 0},
                                  {100, 0, 0}})
    EXPECT_EQ(resampled_length(c.n, c.rate), c.length) << c.n << " at " << c.rate;
}

TEST(Resample, FortyEightKilohertzPicksEveryThirdSampleFromTheFirst) {
  auto input = ramp(9599);
  auto output = resample_to_16k(input, 48000);
  ASSERT_EQ(output.size(), 3200u);
  for (std::size_t k = 0; k < output.size(); ++k) ASSERT_EQ(output[k], static_cast<float>(3 * k)) << k;
}

TEST(Resample, InterpolatesBetweenNeighboursAndHoldsTheLastSample) {
  // 44.1 kHz: step 2.75625, so the second output lies 3/4 of the way from input 2 to input 3.
  auto output = resample_to_16k(std::vector<float>{0.0f, 4.0f, 8.0f, 12.0f, 16.0f, 20.0f}, 44100);
  ASSERT_EQ(output.size(), 2u);
  EXPECT_EQ(output[0], 0.0f);
  EXPECT_NEAR(output[1], 11.025f, 1e-5f);

  // Upsampling from 8 kHz: halfway points, and past the end the last sample is held.
  EXPECT_EQ(resample_to_16k(std::vector<float>{0.0f, 2.0f, 4.0f}, 8000),
            (std::vector<float>{0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 4.0f}));
}

TEST(Resample, NothingInNothingOut) {
  EXPECT_TRUE(resample_to_16k({}, 48000).empty());
  EXPECT_TRUE(resample_to_16k(ramp(10), 0).empty());
}

}  // namespace
}  // namespace velloran::core::audio_service
