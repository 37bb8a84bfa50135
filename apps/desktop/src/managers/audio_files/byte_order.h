#pragma once
// Little-endian fields of the RIFF and Ogg containers.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace velloran::managers::audio_files {

inline void append_bytes(std::vector<std::uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

inline void append_le(std::vector<std::uint8_t>& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
inline void append_u16le(std::vector<std::uint8_t>& out, std::uint16_t value) { append_le(out, value, 2); }
inline void append_u32le(std::vector<std::uint8_t>& out, std::uint32_t value) { append_le(out, value, 4); }
inline void append_u64le(std::vector<std::uint8_t>& out, std::uint64_t value) { append_le(out, value, 8); }

inline void store_u32le(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::uint16_t load_u16le(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }
inline std::uint32_t load_u32le(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

}  // namespace velloran::managers::audio_files
