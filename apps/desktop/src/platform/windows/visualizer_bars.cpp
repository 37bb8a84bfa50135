#include "platform/windows/visualizer_bars.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velloran::platform::windows {

namespace {

struct BarConstants {
  float phase, slow_phase, amplitude, gain;
};
constexpr std::array<BarConstants, 7> kBars{{
    {0.15f, 0.285f, 0.14f, 0.56f},
    {0.95f, 1.805f, 0.17f, 0.52f},
    {1.7f, 3.23f, 0.19f, 0.82f},
    {2.35f, 4.465f, 0.22f, 1.0f},
    {3.05f, 5.795f, 0.18f, 0.82f},
    {3.85f, 7.315f, 0.16f, 0.52f},
    {4.55f, 8.645f, 0.13f, 0.56f},
}};
constexpr float kFloor = 0.08f;
constexpr float kFullHeight = 26.0f;

float clamp_bar(float x) { return std::min(1.0f, std::max(kFloor, x)); }

}  // namespace

std::int32_t next_visualizer_width(std::int32_t current, std::int32_t target) {
  const std::int32_t d = target - current;
  if (d == 0) return current;
  if (d >= -3 && d <= 3) return target;
  return current + d / 4;
}

std::array<float, 7> recording_bar_heights(float level, std::uint32_t frame) {
  const float c = std::clamp(level, 0.0f, 1.0f);
  std::array<float, 7> heights;
  if (c <= std::numeric_limits<float>::epsilon()) {
    heights.fill(kFloor * kFullHeight);
    return heights;
  }
  const float t = 0.13f * static_cast<float>(frame);
  const float s = 0.57f * t;
  const float g = 0.25f + 0.75f * c;
  std::array<float, 7> r;
  for (std::size_t i = 0; i < kBars.size(); ++i) {
    const auto& k = kBars[i];
    const float w = 0.7f * std::sin(t + k.phase) + 0.3f * std::cos(s + k.slow_phase);
    r[i] = clamp_bar(std::max(kFloor, k.gain * c) + k.amplitude * g * w);
  }
  const float m = clamp_bar(r[3] + 0.04f * g);
  std::array<float, 7> bars;
  bars[3] = m;
  bars[2] = r[2];
  bars[4] = r[4];
  bars[1] = std::min(std::max(kFloor, 0.54f * m), r[1]);
  bars[5] = std::min(std::max(kFloor, 0.54f * m), r[5]);
  const float q0 = bars[1] + g * (0.01f + 0.018f * (0.5f + 0.5f * std::sin(0.91f * t + 0.4f)));
  const float q6 = bars[5] + g * (0.01f + 0.018f * (0.5f + 0.5f * std::sin(0.89f * t + 2.1f)));
  bars[0] = std::min(std::max(kFloor, 0.64f * m), std::max({kFloor, q0, r[0]}));
  bars[6] = std::min(std::max(kFloor, 0.64f * m), std::max({kFloor, q6, r[6]}));
  for (std::size_t i = 0; i < bars.size(); ++i) heights[i] = kFullHeight * bars[i];
  return heights;
}

}  // namespace velloran::platform::windows
