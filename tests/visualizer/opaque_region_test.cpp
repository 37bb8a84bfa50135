#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/linux/x11/x11_opaque_region.h"

namespace velloran::os::linux_os {
namespace {

// Rows of a frame: '#' alpha 0x80 (half opaque, kept), '-' alpha 0x7F (dropped), '.' clear.
std::vector<std::uint32_t> frame_of(const std::vector<std::string>& rows) {
  std::vector<std::uint32_t> pixels;
  for (const auto& row : rows)
    for (char c : row) pixels.push_back(c == '#' ? 0x80000000u : c == '-' ? 0x7F7F7F7Fu : 0u);
  return pixels;
}

TEST(OpaqueRegion, RowsWithTheSameRunsShareABand) {
  const struct {
    std::vector<std::string> rows;
    std::vector<PixelRect> region;
  } cases[] = {
      {{"....", "...."}, {}},
      {{"-##-", "-##-", "#..#"}, {{1, 0, 2, 2}, {0, 2, 1, 1}, {3, 2, 1, 1}}},
      {{"....", "####", "####", "....", "####"}, {{0, 1, 4, 2}, {0, 4, 4, 1}}},
      {{"##.#", "#..#"}, {{0, 0, 2, 1}, {3, 0, 1, 1}, {0, 1, 1, 1}, {3, 1, 1, 1}}},
  };
  for (const auto& c : cases) {
    auto pixels = frame_of(c.rows);
    const LayeredFrame frame{static_cast<int>(c.rows[0].size()), static_cast<int>(c.rows.size()), pixels};
    EXPECT_EQ(opaque_region(frame), c.region) << c.rows[0];
  }
  EXPECT_TRUE(opaque_region({4, 4, {}}).empty()) << "a frame without its pixels";
}

}  // namespace
}  // namespace velloran::os::linux_os
