#pragma once
// Reads the RIFF layout of a WAV file held in memory. It depends on the standard library only,
// so the fuzz target builds it on its own.

#include <cstdint>
#include <span>
#include <string>

#include "support/expected.h"

namespace velloran::managers::audio_files {

struct WavFormat {
  std::uint16_t audio_format = 0;  // 1 is integer PCM
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::uint32_t byte_rate = 0;
  std::uint16_t block_align = 0;
  std::uint16_t bits_per_sample = 0;
};

struct ParsedWav {
  WavFormat format;
  std::uint32_t declared_data_size = 0;  // as the data chunk header says
  std::span<const std::uint8_t> data;    // the part of the data chunk the bytes hold
};

// Walks the chunks: "RIFF", "WAVE", a "fmt " chunk, then the "data" chunk; other chunks are
// skipped. A file without channels or with a sample rate of 0 is refused here. The error says
// why the bytes are not a usable WAV file.
Expected<ParsedWav, std::string> parse_wav(std::span<const std::uint8_t> bytes);

}  // namespace velloran::managers::audio_files
