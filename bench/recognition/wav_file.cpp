#include "wav_file.h"

#include "managers/audio_files/sample_conversion.h"
#include "managers/audio_files/wav_file.h"
#include "managers/audio_files/wav_reader.h"
#include "pcm16_samples.h"
#include "support/whole_file.h"
#include "whole_file_bytes.h"

namespace velloran::bench {

namespace audio_files = managers::audio_files;

Expected<std::vector<float>, std::string> read_wav_16k_mono(const std::filesystem::path& path) {
  auto bytes = fixtures::read_whole_file(path, audio_files::kMaxWavFileBytes, support::Links::Follow);
  if (!bytes) return std::unexpected("cannot read " + path.string() + ": " + bytes.error().message());
  auto wav = audio_files::parse_wav(*bytes);
  if (!wav) return forward_error(wav);
  if (wav->format.sample_rate != 16000) return std::unexpected(std::string("the audio must be sampled at 16 kHz"));
  auto pcm = fixtures::read_pcm16_samples(*wav);
  if (!pcm) return forward_error(pcm);
  const std::size_t channels = wav->format.channels;
  std::vector<float> samples(pcm->size() / channels);
  for (std::size_t frame = 0; frame < samples.size(); ++frame) {
    float sum = 0;
    for (std::size_t c = 0; c < channels; ++c) sum += fixtures::from_pcm16((*pcm)[frame * channels + c]);
    samples[frame] = sum / static_cast<float>(channels);
  }
  return samples;
}

Expected<void, std::string> write_wav_16k_mono(const std::filesystem::path& path, const std::vector<float>& samples) {
  if (!audio_files::fits_wav(samples.size())) return std::unexpected(std::string("too many samples for a WAV file"));
  auto written = support::write_whole_file(path, audio_files::encode_wav_mono16(samples, 16000, audio_files::to_pcm16_clamped));
  if (!written) return std::unexpected("cannot write " + path.string() + ": " + written.error().error.message());
  return {};
}

}  // namespace velloran::bench
