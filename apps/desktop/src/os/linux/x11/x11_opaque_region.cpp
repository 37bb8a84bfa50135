#include "os/linux/x11/x11_opaque_region.h"

#include <algorithm>

namespace velloran::os::linux_os {

namespace {

constexpr std::uint32_t kHalfOpaque = 0x80;

std::vector<PixelRect> row_runs(const LayeredFrame& frame, int y) {
  std::vector<PixelRect> runs;
  const auto* row = frame.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width);
  for (int x = 0; x < frame.width;) {
    if ((row[x] >> 24) < kHalfOpaque) {
      ++x;
      continue;
    }
    const int start = x;
    while (x < frame.width && (row[x] >> 24) >= kHalfOpaque) ++x;
    runs.push_back({start, y, x - start, 1});
  }
  return runs;
}

bool same_columns(const std::vector<PixelRect>& a, const std::vector<PixelRect>& b) {
  return std::ranges::equal(a, b, [](const PixelRect& l, const PixelRect& r) { return l.x == r.x && l.width == r.width; });
}

}  // namespace

std::vector<PixelRect> opaque_region(const LayeredFrame& frame) {
  std::vector<PixelRect> region;
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.pixels.size() < static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height))
    return region;
  std::vector<PixelRect> band;
  for (int y = 0; y < frame.height; ++y) {
    auto runs = row_runs(frame, y);
    if (!band.empty() && same_columns(band, runs)) {
      for (auto& rect : band) ++rect.height;
      continue;
    }
    region.insert(region.end(), band.begin(), band.end());
    band = std::move(runs);
  }
  region.insert(region.end(), band.begin(), band.end());
  return region;
}

}  // namespace velloran::os::linux_os
