#include "front_end_sample.h"

#include <brotli/decode.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace velloran::tests {

std::string openssl_hash_source(const std::filesystem::path& file) {
  const auto command = "openssl dgst -sha256 -binary '" + file.string() + "' | openssl base64 -A";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) {
    throw std::runtime_error("cannot run openssl");
  }
  std::string out;
  std::array<char, 256> chunk;
  while (const auto n = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) {
    out.append(chunk.data(), n);
  }
  return "'sha256-" + out + "'";
}

std::string brotli_decompress(const std::string& stream) {
  std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  std::string out;
  auto available_in = stream.size();
  auto next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  for (;;) {
    std::array<std::uint8_t, 4096> buffer;
    auto available_out = buffer.size();
    auto next_out = buffer.data();
    const auto result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0) {
      return out;
    }
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      throw std::runtime_error("not one whole Brotli stream");
    }
  }
}

}  // namespace velloran::tests
