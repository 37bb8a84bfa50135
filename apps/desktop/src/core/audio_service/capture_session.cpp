#include "core/audio_service/capture_session.h"

namespace velloran::core::audio_service {

std::atomic<std::uint64_t> active_capture_id{0};
std::atomic<std::uint32_t> current_mic_level_milli{0};

float current_mic_level() { return static_cast<float>(current_mic_level_milli.load()) / 1000.0f; }

std::atomic<std::uint64_t> next_capture_id{1};

std::uint64_t take_next_capture_id() {
  std::uint64_t id = next_capture_id.fetch_add(1);
  // Only after the counter wrapped around.
  if (id == 0) id = next_capture_id.fetch_add(1);
  return id;
}

}  // namespace velloran::core::audio_service
