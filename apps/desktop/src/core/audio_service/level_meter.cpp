#include "core/audio_service/level_meter.h"

#include <algorithm>
#include <cmath>

namespace velloran::core::audio_service {

namespace {
constexpr float kNoiseFloor = 0.0012f;
constexpr float kGain = 14.0f;
constexpr float kRise = 0.82f;
constexpr float kFall = 0.49f;
}  // namespace

std::uint64_t level_window_len(std::uint32_t sample_rate) { return std::max<std::uint64_t>(64, sample_rate / 50); }

// fmin and fmax return the other operand for a NaN, so a broken sample cannot stick in the level.
float raw_level(float rms) { return std::fmin(1.0f, std::sqrt(std::fmin(1.0f, std::fmax(rms - kNoiseFloor, 0.0f) * kGain))); }

float median_of_three(float first, float second, float third) {
  float larger = std::fmax(first, second);
  if (!(larger > third)) return larger;
  float smaller = std::fmin(first, second);
  return smaller > third ? smaller : third;
}

float smooth_level(float current, float target) {
  float factor = target > current ? kRise : kFall;
  return std::clamp(current + (target - current) * factor, 0.0f, 1.0f);
}

std::uint32_t level_to_milli(float level) {
  if (!(level > 0.0f)) return 0;
  if (level >= 1.0f) return 1000;
  return static_cast<std::uint32_t>(level * 1000.0f);
}

}  // namespace velloran::core::audio_service
