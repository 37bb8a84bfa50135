#pragma once
// The canonical 44-byte WAV layout of 16-bit mono PCM, built in memory.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velloran::managers::audio_files {

inline constexpr std::size_t kWavHeaderBytes = 44;

// The header's 32-bit size fields describe at most this many samples.
inline constexpr std::uint64_t kMaxWavSamples = (0xFFFF'FFFFull - 36) / 2;
inline constexpr std::uint64_t kMaxWavFileBytes = kWavHeaderBytes + 2 * kMaxWavSamples;
inline bool fits_wav(std::size_t sample_count) { return sample_count <= kMaxWavSamples; }

using SampleConverter = std::int16_t (*)(float);

// Header and samples of a mono 16-bit file; the caller checks fits_wav first.
std::vector<std::uint8_t> encode_wav_mono16(std::span<const float> samples, std::uint32_t sample_rate,
                                            SampleConverter convert);

}  // namespace velloran::managers::audio_files
