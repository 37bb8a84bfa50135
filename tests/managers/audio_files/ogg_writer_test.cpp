#include "managers/audio_files/ogg_writer.h"

#include <gtest/gtest.h>

#include <random>

#include "ogg_reference.h"

using namespace velloran::managers::audio_files;
using recordings_test::reference_crc;
using recordings_test::split_pages;

namespace {
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }
}  // namespace

TEST(OggCrc, MatchesTheRfcDefinition) {
  const auto check = bytes_of("123456789");
  EXPECT_EQ(ogg_crc32(check), 0x89A1'897Fu);
  std::mt19937 random(7);
  std::vector<std::uint8_t> data(1000);
  for (auto& b : data) b = static_cast<std::uint8_t>(random());
  EXPECT_EQ(ogg_crc32(data), reference_crc(data));
}

TEST(OggStreamWriter, ShortStreamByteForByte) {
  OggStreamWriter stream;
  ASSERT_TRUE(stream.add_packet(bytes_of("hi"), 0));
  ASSERT_TRUE(stream.add_packet(bytes_of("Ogg"), 960));
  const std::vector<std::uint8_t> expected = {
      // page 0: beginning of stream, granule 0, serial 0, sequence 0, CRC 0x59D24E19, one segment of 2
      'O', 'g', 'g', 'S', 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0x19, 0x4e, 0xd2, 0x59, 0x01, 0x02, 'h', 'i',
      // page 1: end of stream, granule 960, sequence 1, CRC 0x27CDD201, one segment of 3
      'O', 'g', 'g', 'S', 0x00, 0x04, 0xc0, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0,
      0x01, 0xd2, 0xcd, 0x27, 0x01, 0x03, 'O', 'g', 'g'};
  EXPECT_EQ(std::move(stream).finish(), expected);
}

TEST(OggStreamWriter, LacingOfLongPackets) {
  struct Case {
    std::size_t length;
    std::vector<std::uint8_t> lacing;
  };
  std::vector<std::uint8_t> lacing_4000(15, 255);
  lacing_4000.push_back(175);
  std::vector<std::uint8_t> lacing_max(254, 255);
  lacing_max.push_back(254);
  const Case cases[] = {
      {0, {0}},
      {254, {254}},
      {255, {255, 0}},
      {256, {255, 1}},
      {510, {255, 255, 0}},
      {4000, lacing_4000},
      {kMaxOggPacketBytes, lacing_max},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> packet(c.length);
    for (std::size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<std::uint8_t>(i * 7);
    OggStreamWriter stream;
    ASSERT_TRUE(stream.add_packet(packet, 960)) << c.length;
    const auto bytes = std::move(stream).finish();
    EXPECT_EQ(bytes.size(), 27 + c.lacing.size() + c.length);
    const auto pages = split_pages(bytes);
    ASSERT_EQ(pages.size(), 1u) << c.length;
    EXPECT_EQ(pages[0].lacing, c.lacing) << c.length;
    EXPECT_EQ(pages[0].packet, packet) << c.length;
    EXPECT_TRUE(pages[0].crc_ok) << c.length;
    EXPECT_EQ(pages[0].header_type, kOggBeginOfStream | kOggEndOfStream) << c.length;
  }
}

TEST(OggStreamWriter, RefusesAPacketThatNeedsASecondPage) {
  OggStreamWriter stream;
  std::vector<std::uint8_t> packet(kMaxOggPacketBytes + 1);
  auto added = stream.add_packet(packet, 0);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error(), "packet of 65025 bytes does not fit one Ogg page");
  EXPECT_TRUE(std::move(stream).finish().empty());
}
