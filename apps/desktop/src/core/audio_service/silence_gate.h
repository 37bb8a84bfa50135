#pragma once
// A recording whose loudest 20 ms stays under the threshold is not worth recognising: whisper
// hallucinates words on silence.

#include <cstddef>
#include <span>

namespace velloran::core::audio_service {

inline constexpr std::size_t kGateWindow = 320;  // 20 ms at 16 kHz
inline constexpr float kGateFloor = 0.004f;
inline constexpr float kGateSpan = 0.030f - 0.004f;

// The largest RMS over consecutive windows of 320 samples; the last window holds the rest.
float max_window_rms(std::span<const float> samples);

// level / 100 clamped to 0..1, times the span, plus the floor: 0.004 at 0, 0.030 at 100.
float silence_threshold(float silence_gate_level);

// Under the threshold; equal passes.
inline bool is_gated(float max_rms, float threshold) { return max_rms < threshold; }

}  // namespace velloran::core::audio_service
