#include "core/audio_service/silence_gate.h"

#include <algorithm>
#include <cmath>

namespace velloran::core::audio_service {

float max_window_rms(std::span<const float> samples) {
  float loudest = 0.0f;
  for (std::size_t start = 0; start < samples.size(); start += kGateWindow) {
    auto window = samples.subspan(start, std::min(kGateWindow, samples.size() - start));
    float sum_squares = 0.0f;
    for (float sample : window) sum_squares += sample * sample;
    float rms = std::sqrt(sum_squares / static_cast<float>(window.size()));
    if (rms > loudest) loudest = rms;
  }
  return loudest;
}

float silence_threshold(float silence_gate_level) {
  float level = std::clamp(silence_gate_level / 100.0f, 0.0f, 1.0f);
  return level * kGateSpan + kGateFloor;
}

}  // namespace velloran::core::audio_service
