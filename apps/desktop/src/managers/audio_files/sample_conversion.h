#pragma once
// Float samples to 16-bit PCM and back. The saved recordings and the failsafe ring differ on
// purpose in the order of clamping and scaling, which shows only below -1.0.

#include <cstdint>

namespace velloran::managers::audio_files {

// Clamps to -1.0..1.0, then scales: -1.5 gives -32767. NaN gives 0.
std::int16_t to_pcm16_clamped(float sample);

// Scales, then saturates to the 16-bit range: -1.5 gives -32768. NaN gives 0.
std::int16_t to_pcm16_saturated(float sample);

// Divides by 32767, so 32767 reads back as exactly 1.0.
inline float from_pcm16(std::int16_t value) { return static_cast<float>(value) / 32767.0f; }

}  // namespace velloran::managers::audio_files
