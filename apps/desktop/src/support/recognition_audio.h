#pragma once
// The audio that recognition takes, and that recordings and the failsafe ring keep: mono at 16 kHz.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velloran::support {

inline constexpr std::uint32_t kRecognitionSampleRate = 16000;
// 0.2 s: a shorter recording is not recognised, and the warm-up runs on this much silence.
inline constexpr std::size_t kMinimumRecognitionSamples = kRecognitionSampleRate / 5;
// The text of a recording that holds nothing but silence.
inline constexpr std::string_view kBlankAudioMarker = "[BLANK_AUDIO]";

// Whole milliseconds of mono audio, rounded down; the rate is never 0.
constexpr std::uint64_t audio_duration_ms(std::uint64_t sample_count, std::uint32_t sample_rate = kRecognitionSampleRate) {
  return sample_count * 1000 / sample_rate;
}

}  // namespace velloran::support
