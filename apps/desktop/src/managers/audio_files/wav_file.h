#pragma once
// The canonical 44-byte WAV layout of 16-bit mono PCM, built in memory.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace velloran::managers::audio_files {

inline constexpr std::size_t kWavHeaderBytes = 44;
// Offsets of the two length fields, for bringing a partly written file up to date.
inline constexpr std::size_t kRiffSizeOffset = 4;
inline constexpr std::size_t kDataSizeOffset = 40;

// The header's 32-bit size fields describe at most this many samples.
inline constexpr std::uint64_t kMaxWavSamples = (0xFFFF'FFFFull - 36) / 2;
inline constexpr std::uint64_t kMaxWavFileBytes = kWavHeaderBytes + 2 * kMaxWavSamples;
inline bool fits_wav(std::size_t sample_count) { return sample_count <= kMaxWavSamples; }

using SampleConverter = std::int16_t (*)(float);

// Header and samples of a mono 16-bit file; the caller checks fits_wav first.
std::vector<std::uint8_t> encode_wav_mono16(std::span<const float> samples, std::uint32_t sample_rate,
                                            SampleConverter convert);

// Rewrites the two length fields of an existing file for sample_count samples; false on failure.
bool rewrite_wav_lengths(const std::filesystem::path& path, std::size_t sample_count);

}  // namespace velloran::managers::audio_files
