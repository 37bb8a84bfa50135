#include "brotli_stream.h"

#include <brotli/encode.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace velloran::asset_table_gen {

Expected<std::string, std::string> brotli_compress(std::string_view bytes) {
  // The bound leaves no room for the stream of an empty input on some library versions.
  std::string out(std::max<std::size_t>(BrotliEncoderMaxCompressedSize(bytes.size()), 16), '\0');
  auto size = out.size();
  const auto ok = BrotliEncoderCompress(kBrotliQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                        reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (!ok) {
    return std::unexpected(std::string("Brotli compression failed"));
  }
  out.resize(size);
  return out;
}

}  // namespace velloran::asset_table_gen
