#pragma once
// The pure parts of the visualizer's animation: the width glide and the recording bar heights.

#include <array>
#include <cstdint>

namespace velloran::platform::windows {

// One frame's step of the width toward its target: a jump when within 3 pixels, else a
// quarter of the distance (truncated toward zero).
std::int32_t next_visualizer_width(std::int32_t current, std::int32_t target);

// The seven bar heights in pixels, left to right, for a level (clamped to 0..1) and a frame
// number; each between 2.08 and 26.
std::array<float, 7> recording_bar_heights(float level, std::uint32_t frame);

}  // namespace velloran::platform::windows
