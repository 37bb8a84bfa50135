#pragma once
// Independent readers for checking the files we write: an Ogg page splitter with a bitwise CRC
// straight from RFC 3533, and decoding through opusfile.

#include <cstdint>
#include <span>
#include <vector>

namespace recordings_test {

// Bit by bit: polynomial 0x04C11DB7, initial 0, no reflection, no final xor.
std::uint32_t reference_crc(std::span<const std::uint8_t> bytes);

struct OggPage {
  std::uint8_t version = 0;
  std::uint8_t header_type = 0;
  std::uint64_t granule = 0;
  std::uint32_t serial = 0;
  std::uint32_t sequence = 0;
  bool crc_ok = false;
  std::vector<std::uint8_t> lacing;
  std::vector<std::uint8_t> packet;
};

// Splits a byte stream into pages; an incomplete page is a test failure.
std::vector<OggPage> split_pages(std::span<const std::uint8_t> bytes);

struct DecodedOpus {
  bool opened = false;
  int channels = 0;
  std::uint32_t input_sample_rate = 0;
  std::int64_t pcm_total = 0;        // 48 kHz samples the granule positions announce
  std::vector<float> samples_48k;    // what decoding actually produced
};

DecodedOpus decode_with_opusfile(std::span<const std::uint8_t> bytes);

}  // namespace recordings_test
