#include "ogg_reference.h"

#include <gtest/gtest.h>
#include <opusfile.h>

#include <cstring>

namespace recordings_test {

std::uint32_t reference_crc(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0;
  for (std::uint8_t byte : bytes) {
    crc ^= static_cast<std::uint32_t>(byte) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000'0000u) ? (crc << 1) ^ 0x04C1'1DB7u : crc << 1;
  }
  return crc;
}

namespace {
std::uint64_t le(std::span<const std::uint8_t> bytes, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | bytes[at + static_cast<std::size_t>(i)];
  return v;
}
}  // namespace

std::vector<OggPage> split_pages(std::span<const std::uint8_t> bytes) {
  std::vector<OggPage> pages;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 27 || std::memcmp(bytes.data() + at, "OggS", 4) != 0) {
      ADD_FAILURE() << "no page header at offset " << at;
      return pages;
    }
    OggPage page;
    page.version = bytes[at + 4];
    page.header_type = bytes[at + 5];
    page.granule = le(bytes, at + 6, 8);
    page.serial = static_cast<std::uint32_t>(le(bytes, at + 14, 4));
    page.sequence = static_cast<std::uint32_t>(le(bytes, at + 18, 4));
    const auto stored_crc = static_cast<std::uint32_t>(le(bytes, at + 22, 4));
    const std::size_t segments = bytes[at + 26];
    if (bytes.size() - at < 27 + segments) {
      ADD_FAILURE() << "truncated lacing at offset " << at;
      return pages;
    }
    page.lacing.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 27),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + 27 + segments));
    std::size_t body = 0;
    for (auto v : page.lacing) body += v;
    const std::size_t length = 27 + segments + body;
    if (bytes.size() - at < length) {
      ADD_FAILURE() << "truncated body at offset " << at;
      return pages;
    }
    page.packet.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 27 + segments),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    // The checksum covers the page with its own field read as zero.
    const auto page_bytes = bytes.subspan(at, length);
    std::vector<std::uint8_t> zeroed(page_bytes.begin(), page_bytes.begin() + 22);
    zeroed.insert(zeroed.end(), 4, 0);
    zeroed.insert(zeroed.end(), page_bytes.begin() + 26, page_bytes.end());
    page.crc_ok = reference_crc(zeroed) == stored_crc;
    pages.push_back(std::move(page));
    at += length;
  }
  return pages;
}

DecodedOpus decode_with_opusfile(std::span<const std::uint8_t> bytes) {
  DecodedOpus out;
  int error = 0;
  OggOpusFile* file = op_open_memory(bytes.data(), bytes.size(), &error);
  if (!file) return out;
  out.opened = true;
  out.channels = op_channel_count(file, -1);
  out.input_sample_rate = op_head(file, -1)->input_sample_rate;
  out.pcm_total = op_pcm_total(file, -1);
  float buffer[5760];
  for (;;) {
    int n = op_read_float(file, buffer, 5760, nullptr);
    if (n <= 0) {
      if (n < 0) ADD_FAILURE() << "opusfile read error " << n;
      break;
    }
    out.samples_48k.insert(out.samples_48k.end(), buffer, buffer + n);
  }
  op_free(file);
  return out;
}

}  // namespace recordings_test
