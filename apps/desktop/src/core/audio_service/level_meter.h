#pragma once
// The microphone level shown while the user speaks: one raw level per window of about 20 ms,
// the median of the last three against single clicks, and a smoothing that rises faster than
// it falls.

#include <cstdint>

namespace velloran::core::audio_service {

// Frames per level window: max(64, rate / 50).
std::uint64_t level_window_len(std::uint32_t sample_rate);

// 0.0 up to an rms of 0.0012, 1.0 from about 0.0726, the square root in between. A NaN rms
// reads 0.0.
float raw_level(float rms);

// The median in the exact order of comparisons the meter has always used.
float median_of_three(float first, float second, float third);

// Moves 82 % of the way up to a higher target, 49 % down to a lower one, within 0.0..1.0.
float smooth_level(float current, float target);

// The level times 1000, truncated; NaN and values below 0 give 0, values above 1 give 1000.
std::uint32_t level_to_milli(float level);

}  // namespace velloran::core::audio_service
