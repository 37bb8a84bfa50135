#include "wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace velloran::bench {
namespace {

std::uint32_t u32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
std::uint16_t u16(const char* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void put(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::expected<std::vector<float>, std::string> read_wav_16k_mono(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot open " + path.string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    return std::unexpected("not a WAV file");
  std::uint16_t channels = 0, bits = 0, format = 0;
  std::uint32_t rate = 0;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    std::string id = bytes.substr(at, 4);
    std::size_t size = u32(bytes.data() + at + 4);
    const char* body = bytes.data() + at + 8;
    if (at + 8 + size > bytes.size()) size = bytes.size() - at - 8;  // streamed files leave the size open
    if (id == "fmt " && size >= 16) {
      format = u16(body), channels = u16(body + 2), rate = u32(body + 4), bits = u16(body + 14);
    } else if (id == "data") {
      if (format != 1 || bits != 16 || channels == 0) return std::unexpected("only 16-bit PCM is read");
      if (rate != 16000) return std::unexpected("the audio must be sampled at 16 kHz");
      std::size_t frames = size / (2u * channels);
      std::vector<float> samples(frames);
      for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0;
        for (std::size_t c = 0; c < channels; ++c)
          sum += static_cast<float>(static_cast<std::int16_t>(u16(body + 2 * (f * channels + c)))) / 32768.0f;
        samples[f] = sum / static_cast<float>(channels);
      }
      return samples;
    }
    at += 8 + size + (size & 1);
  }
  return std::unexpected("no data chunk");
}

std::expected<void, std::string> write_wav_16k_mono(const std::filesystem::path& path, const std::vector<float>& samples) {
  std::string out = "RIFF";
  put(out, static_cast<std::uint32_t>(36 + samples.size() * 2), 4);
  out += "WAVEfmt ";
  put(out, 16, 4), put(out, 1, 2), put(out, 1, 2), put(out, 16000, 4), put(out, 32000, 4), put(out, 2, 2), put(out, 16, 2);
  out += "data";
  put(out, static_cast<std::uint32_t>(samples.size() * 2), 4);
  for (float s : samples)
    put(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f))), 2);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  if (!file) return std::unexpected("cannot write " + path.string());
  return {};
}

}  // namespace velloran::bench
