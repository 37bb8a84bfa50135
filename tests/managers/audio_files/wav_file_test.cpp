#include "managers/audio_files/wav_file.h"

#include <gtest/gtest.h>

#include "managers/audio_files/sample_conversion.h"
#include "managers/audio_files/wav_reader.h"
#include "pcm16_samples.h"

using namespace velloran::managers::audio_files;

namespace {
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}
std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at) { return std::uint16_t(b[at] | (b[at + 1] << 8)); }
std::string tag(const std::vector<std::uint8_t>& b, std::size_t at) { return {b.begin() + at, b.begin() + at + 4}; }
}  // namespace

TEST(WavFile, HeaderOfOneSecondAt16kHz) {
  const std::vector<float> samples(16000, 0.25f);
  const auto bytes = encode_wav_mono16(samples, 16000, to_pcm16_clamped);
  ASSERT_EQ(bytes.size(), 32044u);
  EXPECT_EQ(tag(bytes, 0), "RIFF");
  EXPECT_EQ(u32(bytes, 4), 32036u);
  EXPECT_EQ(tag(bytes, 8), "WAVE");
  EXPECT_EQ(tag(bytes, 12), "fmt ");
  EXPECT_EQ(u32(bytes, 16), 16u);
  EXPECT_EQ(u16(bytes, 20), 1);  // PCM
  EXPECT_EQ(u16(bytes, 22), 1);  // mono
  EXPECT_EQ(u32(bytes, 24), 16000u);
  EXPECT_EQ(u32(bytes, 28), 32000u);
  EXPECT_EQ(u16(bytes, 32), 2);
  EXPECT_EQ(u16(bytes, 34), 16);
  EXPECT_EQ(tag(bytes, 36), "data");
  EXPECT_EQ(u32(bytes, 40), 32000u);
  EXPECT_EQ(u16(bytes, 44), 8191);  // 0.25 * 32767 truncated
}

TEST(WavFile, EmptyRecordingIsTheHeaderAlone) {
  const auto bytes = encode_wav_mono16({}, 16000, to_pcm16_clamped);
  ASSERT_EQ(bytes.size(), kWavHeaderBytes);
  EXPECT_EQ(u32(bytes, 4), 36u);
  EXPECT_EQ(u32(bytes, 40), 0u);
}

TEST(WavFile, SizeFieldsLimitTheSampleCount) {
  EXPECT_TRUE(fits_wav(kMaxWavSamples));
  EXPECT_FALSE(fits_wav(kMaxWavSamples + 1));
  EXPECT_EQ(36 + 2 * kMaxWavSamples, 0xFFFF'FFFFull - 1);  // the largest even data size that fits
}

TEST(WavReader, ReadsBackWhatTheWriterWrote) {
  const std::vector<float> samples = {0.0f, 1.0f, -1.5f, 0.5f};
  const auto bytes = encode_wav_mono16(samples, 22050, to_pcm16_saturated);
  const auto wav = parse_wav(bytes);
  ASSERT_TRUE(wav) << wav.error();
  EXPECT_EQ(wav->format.sample_rate, 22050u);
  EXPECT_EQ(wav->format.channels, 1);
  const auto pcm = velloran::fixtures::read_pcm16_samples(*wav);
  ASSERT_TRUE(pcm) << pcm.error();
  EXPECT_EQ(*pcm, (std::vector<std::int16_t>{0, 32767, -32768, 16383}));
}
