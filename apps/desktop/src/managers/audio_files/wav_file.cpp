#include "managers/audio_files/wav_file.h"

#include "managers/audio_files/byte_order.h"

namespace velloran::managers::audio_files {

std::vector<std::uint8_t> encode_wav_mono16(std::span<const float> samples, std::uint32_t sample_rate,
                                            SampleConverter convert) {
  const auto data_size = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> out;
  out.reserve(kWavHeaderBytes + data_size);
  append_bytes(out, "RIFF");
  append_u32le(out, 36 + data_size);
  append_bytes(out, "WAVE");
  append_bytes(out, "fmt ");
  append_u32le(out, 16);
  append_u16le(out, 1);  // integer PCM
  append_u16le(out, 1);  // mono
  append_u32le(out, sample_rate);
  append_u32le(out, sample_rate * 2);  // byte rate
  append_u16le(out, 2);                // block align
  append_u16le(out, 16);               // bits per sample
  append_bytes(out, "data");
  append_u32le(out, data_size);
  for (float sample : samples) append_u16le(out, static_cast<std::uint16_t>(convert(sample)));
  return out;
}

}  // namespace velloran::managers::audio_files
