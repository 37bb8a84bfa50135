#pragma once
// Linear interpolation to the 16 kHz that recognition runs at. No low-pass filter: speech
// recognition tolerates the aliasing, and the stop has to be quick.

#include <cstdint>
#include <span>
#include <vector>

#include "support/recognition_audio.h"

namespace velloran::core::audio_service {


// n * (16000 / rate) rounded half away from zero; 0 for no samples or a rate of 0.
std::size_t resampled_length(std::size_t input_length, std::uint32_t rate);

// The samples at 16 kHz. The position advances by repeated addition of the step, so 48 kHz
// picks every third sample starting with the first.
std::vector<float> resample_to_16k(std::span<const float> input, std::uint32_t rate);

}  // namespace velloran::core::audio_service
