#include "managers/audio_files/opus_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "managers/audio_files/ogg_writer.h"
#include "ogg_reference.h"

using namespace velloran::managers::audio_files;
using recordings_test::decode_with_opusfile;
using recordings_test::split_pages;

namespace {

std::vector<float> sine(std::size_t count, float frequency = 440.0f, float amplitude = 0.5f) {
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i)
    out[i] = amplitude * std::sin(2.0f * std::numbers::pi_v<float> * frequency * static_cast<float>(i) / 16000.0f);
  return out;
}

double rms(std::span<const float> samples) {
  double sum = 0;
  for (float s : samples) sum += double(s) * s;
  return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

std::vector<std::uint8_t> encode(std::span<const float> samples) {
  auto bytes = encode_ogg_opus(samples, 16000, make_libopus_encoder);
  EXPECT_TRUE(bytes) << bytes.error().message();
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

}  // namespace

TEST(OpusHeaders, IdentificationAndCommentPackets) {
  const std::vector<std::uint8_t> head = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 1, 0, 0, 0x80, 0x3e, 0, 0, 0, 0, 0};
  EXPECT_EQ(opus_head_packet(16000), head);
  const std::vector<std::uint8_t> tags = {'O', 'p', 'u', 's', 'T', 'a', 'g', 's', 8,   0,   0,   0,
                                          'V', 'e', 'l', 'l', 'o', 'r', 'a', 'n', 0, 0, 0, 0};
  EXPECT_EQ(opus_tags_packet(), tags);
}

TEST(OggOpus, PagesOfAShortRecording) {
  // 321 samples: a full frame, then 1 sample padded with 319 zeros.
  const auto bytes = encode(sine(321));
  const auto pages = split_pages(bytes);
  ASSERT_EQ(pages.size(), 4u);
  const std::uint8_t flags[] = {kOggBeginOfStream, 0, 0, kOggEndOfStream};
  const std::uint64_t granules[] = {0, 0, 960, 1920};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].version, 0);
    EXPECT_EQ(pages[i].header_type, flags[i]) << i;
    EXPECT_EQ(pages[i].granule, granules[i]) << i;
    EXPECT_EQ(pages[i].serial, 0u);
    EXPECT_EQ(pages[i].sequence, i);
    EXPECT_TRUE(pages[i].crc_ok) << i;
    EXPECT_LE(pages[i].packet.size(), kOpusPacketBufferBytes);
  }
  EXPECT_EQ(pages[0].packet, opus_head_packet(16000));
  EXPECT_EQ(pages[1].packet, opus_tags_packet());

  const auto decoded = decode_with_opusfile(bytes);
  ASSERT_TRUE(decoded.opened);
  EXPECT_EQ(decoded.channels, 1);
  EXPECT_EQ(decoded.input_sample_rate, 16000u);
  EXPECT_EQ(decoded.pcm_total, 1920);
  EXPECT_EQ(decoded.samples_48k.size(), 1920u);
}

TEST(OggOpus, OneSecondDecodesToOneSecond) {
  const auto input = sine(16000);
  const auto bytes = encode(input);
  const auto pages = split_pages(bytes);
  ASSERT_EQ(pages.size(), 2u + 50u);
  EXPECT_EQ(pages.back().granule, 50u * 960u);

  const auto decoded = decode_with_opusfile(bytes);
  ASSERT_TRUE(decoded.opened);
  EXPECT_EQ(decoded.pcm_total, 48000);
  ASSERT_EQ(decoded.samples_48k.size(), 48000u);
  // The same tone comes back at about the same level (garbled PCM would not).
  const double ratio = rms(decoded.samples_48k) / rms(input);
  EXPECT_GT(ratio, 0.7);
  EXPECT_LT(ratio, 1.3);
}

TEST(OggOpus, EmptyRecordingIsTheTwoHeaderPages) {
  const auto bytes = encode({});
  const auto pages = split_pages(bytes);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].header_type, kOggBeginOfStream);
  EXPECT_EQ(pages[1].header_type, kOggEndOfStream);
  EXPECT_TRUE(pages[1].crc_ok);
}

TEST(OggOpus, FrameEncoderFailureIsReported) {
  struct FailsSecondFrame final : OpusFrameEncoder {
    int frames = 0;
    velloran::AppResult<std::size_t> encode(std::span<const std::int16_t>, std::span<std::uint8_t> out) override {
      if (++frames == 2)
        return std::unexpected(velloran::AppError::audio_encoding("Failed to encode Opus frame: internal error"));
      out[0] = 0xF8;
      return 1;
    }
  };
  auto result = encode_ogg_opus(sine(640), 16000, [] {
    return velloran::AppResult<std::unique_ptr<OpusFrameEncoder>>(std::make_unique<FailsSecondFrame>());
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "Audio encoding error: Failed to encode Opus frame: internal error");
}
