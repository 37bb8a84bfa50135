#pragma once
// An Ogg bitstream (RFC 3533) with exactly one packet per page.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/expected.h"

namespace velloran::managers::audio_files {

// CRC-32 of RFC 3533: polynomial 0x04C11DB7, not reflected, initial value 0, no final xor.
std::uint32_t ogg_crc32(std::span<const std::uint8_t> bytes);

inline constexpr std::uint8_t kOggBeginOfStream = 0x02;
inline constexpr std::uint8_t kOggEndOfStream = 0x04;
// One page has at most 255 lacing values and the last one must be below 255.
inline constexpr std::size_t kMaxOggPacketBytes = 254 * 255 + 254;

class OggStreamWriter {
 public:
  explicit OggStreamWriter(std::uint32_t serial = 0) : serial_(serial) {}

  // Appends the packet as the next page; the first page is flagged as the beginning of the stream.
  Expected<void, std::string> add_packet(std::span<const std::uint8_t> packet, std::uint64_t granule_position);

  // Flags the last page as the end of the stream and hands over the bytes.
  std::vector<std::uint8_t> finish() &&;

 private:
  void seal_page(std::size_t page_start);

  std::uint32_t serial_;
  std::uint32_t sequence_ = 0;
  std::size_t last_page_start_ = 0;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace velloran::managers::audio_files
