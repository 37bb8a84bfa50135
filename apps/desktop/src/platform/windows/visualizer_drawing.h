#pragma once
// One visualizer frame drawn into premultiplied ARGB pixels of width x 40 logical pixels, each
// scale x scale device pixels: the dark pill and, in white, the check mark, the three
// processing bars or the seven recording bars.

#include <array>
#include <cstdint>
#include <vector>

namespace velloran::platform::windows {

inline constexpr int kVisualizerHeight = 40;

struct VisualizerScene {
  enum class Content { Check, Processing, Recording } content;
  std::int32_t width;
  std::uint32_t frame = 0;           // processing: the frame counter
  std::array<float, 7> bars{};       // recording: the heights
  int scale = 1;                     // device pixels per logical pixel
};

// Rows top to bottom, width x scale words each; empty when the image cannot be made.
std::vector<std::uint32_t> draw_visualizer(const VisualizerScene& scene);

}  // namespace velloran::platform::windows
