#pragma once
// The benchmark's audio through the product's WAV reader and writer: 16-bit PCM in, mono 16 kHz
// floats out.

#include <filesystem>
#include <string>
#include <vector>

#include "support/expected.h"

namespace velloran::bench {

// Channels are averaged into one.
Expected<std::vector<float>, std::string> read_wav_16k_mono(const std::filesystem::path& path);
Expected<void, std::string> write_wav_16k_mono(const std::filesystem::path& path, const std::vector<float>& samples);

}  // namespace velloran::bench
