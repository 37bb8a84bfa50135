#include "managers/audio_files/sample_conversion.h"

#include <algorithm>
#include <cmath>

namespace velloran::managers::audio_files {

namespace {
// The cast truncates toward zero; callers keep the value inside the 16-bit range.
std::int16_t truncate_in_range(float scaled) { return static_cast<std::int16_t>(scaled); }
}  // namespace

std::int16_t to_pcm16_clamped(float sample) {
  if (std::isnan(sample)) return 0;
  return truncate_in_range(std::clamp(sample, -1.0f, 1.0f) * 32767.0f);
}

std::int16_t to_pcm16_saturated(float sample) {
  if (std::isnan(sample)) return 0;
  return truncate_in_range(std::clamp(sample * 32767.0f, -32768.0f, 32767.0f));
}

}  // namespace velloran::managers::audio_files
