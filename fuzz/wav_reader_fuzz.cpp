// Arbitrary bytes into the WAV reader: it must answer with samples or an error, never crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "managers/audio_files/wav_reader.h"
#include "pcm16_samples.h"

using namespace velloran::managers::audio_files;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto wav = parse_wav(bytes);
  if (!wav) return 0;
  // What the reader accepted must lie inside the input and describe a usable file.
  if (wav->format.channels == 0 || wav->format.sample_rate == 0) std::abort();
  if (wav->data.data() < data || wav->data.data() + wav->data.size() > data + size) std::abort();
  const auto pcm = velloran::fixtures::read_pcm16_samples(*wav);
  if (pcm && pcm->size() * 2 > wav->data.size()) std::abort();
  return 0;
}
