#pragma once

#include <cstdint>
#include <vector>

namespace velloran::framework {

// Straight 8-bit RGBA, rows from the top.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

}  // namespace velloran::framework
