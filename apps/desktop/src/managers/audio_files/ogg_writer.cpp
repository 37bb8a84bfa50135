#include "managers/audio_files/ogg_writer.h"

#include <fmt/format.h>

#include <array>

#include "managers/audio_files/byte_order.h"

namespace velloran::managers::audio_files {

namespace {

constexpr std::size_t kHeaderTypeOffset = 5;
constexpr std::size_t kCrcOffset = 22;

constexpr std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t r = i << 24;
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x8000'0000u) ? (r << 1) ^ 0x04C1'1DB7u : r << 1;
    table[i] = r;
  }
  return table;
}
constexpr auto kCrcTable = make_crc_table();

}  // namespace

std::uint32_t ogg_crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0;
  for (std::uint8_t b : bytes) crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ b) & 0xFFu];
  return crc;
}

Expected<void, std::string> OggStreamWriter::add_packet(std::span<const std::uint8_t> packet,
                                                             std::uint64_t granule_position) {
  if (packet.size() > kMaxOggPacketBytes)
    return std::unexpected(fmt::format("packet of {} bytes does not fit one Ogg page", packet.size()));
  const std::size_t start = bytes_.size();
  append_bytes(bytes_, "OggS");
  bytes_.push_back(0);  // stream structure version
  bytes_.push_back(sequence_ == 0 ? kOggBeginOfStream : 0);
  append_u64le(bytes_, granule_position);
  append_u32le(bytes_, serial_);
  append_u32le(bytes_, sequence_);
  append_u32le(bytes_, 0);  // CRC, filled in by seal_page
  const std::size_t full_segments = packet.size() / 255;
  bytes_.push_back(static_cast<std::uint8_t>(full_segments + 1));
  bytes_.insert(bytes_.end(), full_segments, 255);
  // A packet that is a multiple of 255 bytes ends with a lacing value of 0.
  bytes_.push_back(static_cast<std::uint8_t>(packet.size() % 255));
  bytes_.insert(bytes_.end(), packet.begin(), packet.end());
  seal_page(start);
  last_page_start_ = start;
  ++sequence_;
  return {};
}

std::vector<std::uint8_t> OggStreamWriter::finish() && {
  if (!bytes_.empty()) {
    bytes_[last_page_start_ + kHeaderTypeOffset] |= kOggEndOfStream;
    seal_page(last_page_start_);
  }
  return std::move(bytes_);
}

void OggStreamWriter::seal_page(std::size_t page_start) {
  std::uint8_t* crc_field = bytes_.data() + page_start + kCrcOffset;
  store_u32le(crc_field, 0);
  store_u32le(crc_field, ogg_crc32(std::span(bytes_).subspan(page_start)));
}

}  // namespace velloran::managers::audio_files
