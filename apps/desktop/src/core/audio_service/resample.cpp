#include "core/audio_service/resample.h"

#include <cmath>
#include <limits>

namespace velloran::core::audio_service {

namespace {

// The integer part as an index, saturating: NaN and negatives give 0, too large gives the maximum.
// For the non-negative positions of the resampler this is floor.
std::size_t saturating_index(double value) {
  if (!(value > 0.0)) return 0;
  constexpr double limit = static_cast<double>(std::numeric_limits<std::size_t>::max());
  if (value >= limit) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(value);
}

double ratio_for(std::uint32_t rate) { return static_cast<double>(support::kRecognitionSampleRate) / static_cast<double>(rate); }

}  // namespace

std::size_t resampled_length(std::size_t input_length, std::uint32_t rate) {
  if (input_length == 0 || rate == 0) return 0;
  return saturating_index(std::round(static_cast<double>(input_length) * ratio_for(rate)));
}

std::vector<float> resample_to_16k(std::span<const float> input, std::uint32_t rate) {
  const std::size_t n = input.size();
  const std::size_t length = resampled_length(n, rate);
  // Sized up front: with no reallocation inside the loop the position stays in a register.
  std::vector<float> output(length);
  if (length == 0) return output;
  const double step = 1.0 / ratio_for(rate);
  double position = 0.0;
  for (std::size_t k = 0; k < length; ++k) {
    std::size_t i = saturating_index(position);
    float x = i < n ? input[i] : 0.0f;
    float y = i < n - 1 ? input[i + 1] : x;
    float fraction = static_cast<float>(position - static_cast<double>(i));
    output[k] = x + (y - x) * fraction;
    position += step;
  }
  return output;
}

}  // namespace velloran::core::audio_service
