#include "framework/ico_entries.h"

#include <algorithm>

namespace velloran::framework {
namespace {

std::uint32_t little_endian(std::span<const std::uint8_t> bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[at + std::size_t(i)];
  return value;
}

constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;

}  // namespace

std::optional<std::span<const std::uint8_t>> largest_png_in_icon(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderSize || little_endian(bytes, 0, 2) != 0 || little_endian(bytes, 2, 2) != 1)
    return std::nullopt;
  const std::size_t count = little_endian(bytes, 4, 2);
  if (bytes.size() < kHeaderSize + count * kEntrySize) return std::nullopt;
  std::optional<std::span<const std::uint8_t>> widest;
  std::uint32_t widest_width = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = kHeaderSize + i * kEntrySize;
    // A width byte of 0 means 256 pixels.
    const std::uint32_t width = bytes[entry] == 0 ? 256 : bytes[entry];
    const std::size_t size = little_endian(bytes, entry + 8, 4);
    const std::size_t offset = little_endian(bytes, entry + 12, 4);
    if (offset > bytes.size() || size > bytes.size() - offset || size < sizeof kPngSignature) continue;
    auto image = bytes.subspan(offset, size);
    if (!std::equal(std::begin(kPngSignature), std::end(kPngSignature), image.begin())) continue;
    if (!widest || width > widest_width) {
      widest = image;
      widest_width = width;
    }
  }
  return widest;
}

}  // namespace velloran::framework
