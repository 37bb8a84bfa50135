#pragma once
// Float samples to 16-bit PCM. The saved recordings and the failsafe ring differ on
// purpose in the order of clamping and scaling, which shows only below -1.0.

#include <cstdint>

namespace velloran::managers::audio_files {

// Clamps to -1.0..1.0, then scales: -1.5 gives -32767. NaN gives 0.
std::int16_t to_pcm16_clamped(float sample);

// Scales, then saturates to the 16-bit range: -1.5 gives -32768. NaN gives 0.
std::int16_t to_pcm16_saturated(float sample);

}  // namespace velloran::managers::audio_files
