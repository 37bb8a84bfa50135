#pragma once
// One finished recording as handed to the saved-recordings store and the failsafe ring.

#include <cstdint>
#include <vector>

namespace velloran::managers::audio_files {

struct AudioData {
  std::vector<float> samples;     // mono, nominally -1.0 to 1.0
  std::uint64_t duration_ms = 0;  // as the caller measured it
  std::uint32_t sample_rate = 0;  // Hz
};

}  // namespace velloran::managers::audio_files
