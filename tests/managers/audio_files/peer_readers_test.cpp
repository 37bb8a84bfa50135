// The recordings we write, read back by independent programs (opus-tools and ffmpeg).

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "managers/audio_files/wav_reader.h"
#include "managers/audio_storage_writers.h"
#include "pcm16_samples.h"
#include "support/whole_file.h"
#include "temp_dir.h"
#include "whole_file_bytes.h"

using namespace velloran;
using namespace velloran::managers;
using namespace velloran::managers::audio_files;
namespace fs = std::filesystem;

namespace {

struct Run {
  int status = -1;
  std::string output;
};

// The paths are our own temporary ones, quoted for the shell.
Run run(const std::string& command) {
  Run result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char chunk[512];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) result.output.append(chunk, n);
  result.status = ::pclose(pipe);
  return result;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

AudioData one_second_tone() {
  AudioData audio{std::vector<float>(16000), 1000, 16000};
  for (std::size_t i = 0; i < audio.samples.size(); ++i) audio.samples[i] = (i % 40 < 20) ? 0.3f : -0.3f;
  return audio;
}

class PeerReaders : public ::testing::Test {
 protected:
  fixtures::TempDir dir{"peer-readers"};
  fs::path stem = dir.path() / "2026-12-15_10-00-00";
  std::chrono::system_clock::time_point instant{};
};

}  // namespace

TEST_F(PeerReaders, OpusDecodesToTheRecordedLength) {
  auto saved = save_opus(stem, one_second_tone(), instant, {});
  ASSERT_TRUE(saved) << saved.error().message();

  const auto decoded = dir.path() / "decoded.wav";
  auto decode = run("opusdec --quiet " + quoted(*saved) + " " + quoted(decoded));
  ASSERT_EQ(decode.status, 0) << decode.output;
  auto bytes = fixtures::read_whole_file(decoded, 1 << 20, support::Links::Refuse);
  ASSERT_TRUE(bytes) << bytes.error().message();
  auto wav = audio_files::parse_wav(*bytes);
  ASSERT_TRUE(wav) << wav.error();
  // Decoded at the input rate the header announces, every sample there and none added.
  EXPECT_EQ(wav->format.sample_rate, 16000u);
  EXPECT_EQ(wav->format.channels, 1u);
  EXPECT_EQ(fixtures::read_pcm16_samples(*wav).value_or(std::vector<std::int16_t>{}).size(), 16000u);

  auto probe = run("ffprobe -v error -show_entries format=duration -of default=noprint_wrappers=1:nokey=1 " +
                   quoted(*saved));
  ASSERT_EQ(probe.status, 0) << probe.output;
  EXPECT_EQ(probe.output, "1.000000\n");
}

TEST_F(PeerReaders, WavHasTheFormatWeWrite) {
  auto saved = save_wav(stem, one_second_tone(), instant, {});
  ASSERT_TRUE(saved) << saved.error().message();
  auto probe = run("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bits_per_sample,duration "
                   "-of default=noprint_wrappers=1 " + quoted(*saved));
  ASSERT_EQ(probe.status, 0) << probe.output;
  EXPECT_EQ(probe.output,
            "codec_name=pcm_s16le\nsample_rate=16000\nchannels=1\nbits_per_sample=16\nduration=1.000000\n");
}
