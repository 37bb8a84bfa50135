#include "managers/audio_files/wav_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "managers/audio_files/byte_order.h"

namespace velloran::managers::audio_files {

namespace {

bool tag_at(std::span<const std::uint8_t> bytes, std::size_t offset, const char (&tag)[5]) {
  return offset + 4 <= bytes.size() && std::memcmp(bytes.data() + offset, tag, 4) == 0;
}

std::unexpected<std::string> refused(std::string reason) { return std::unexpected(std::move(reason)); }

}  // namespace

Expected<ParsedWav, std::string> parse_wav(std::span<const std::uint8_t> bytes) {
  if (!tag_at(bytes, 0, "RIFF")) return refused("no RIFF tag found");
  if (!tag_at(bytes, 8, "WAVE")) return refused("no WAVE tag found");

  ParsedWav wav;
  bool have_format = false;
  // 64-bit offsets: chunk sizes near 4 GiB must not wrap around.
  std::uint64_t offset = 12;
  while (offset + 8 <= bytes.size()) {
    const std::uint8_t* header = bytes.data() + offset;
    std::uint32_t size = load_u32le(header + 4);
    std::uint64_t body = offset + 8;
    if (std::memcmp(header, "fmt ", 4) == 0) {
      if (size < 16) return refused("fmt chunk of " + std::to_string(size) + " bytes is too short");
      if (body + 16 > bytes.size()) return refused("fmt chunk is truncated");
      const std::uint8_t* f = bytes.data() + body;
      wav.format = WavFormat{load_u16le(f), load_u16le(f + 2), load_u32le(f + 4),
                             load_u32le(f + 8), load_u16le(f + 12), load_u16le(f + 14)};
      have_format = true;
    } else if (std::memcmp(header, "data", 4) == 0) {
      if (!have_format) return refused("data chunk comes before the fmt chunk");
      if (wav.format.channels == 0) return refused("the file declares 0 channels");
      if (wav.format.sample_rate == 0) return refused("the file declares a sample rate of 0");
      std::uint64_t end = std::min<std::uint64_t>(body + size, bytes.size());
      wav.declared_data_size = size;
      wav.data = bytes.subspan(static_cast<std::size_t>(body), static_cast<std::size_t>(end - body));
      return wav;
    }
    // Chunks are padded to an even length.
    offset = body + size + (size & 1u);
  }
  return refused(have_format ? "no data chunk found" : "no fmt chunk found");
}

}  // namespace velloran::managers::audio_files
