#pragma once
// The process-wide values shared by the audio service and its capture callbacks. They are plain
// atomic words: a callback compares its own id with the active one and does nothing when they
// differ, so a closed or replaced stream never delivers samples or levels.

#include <atomic>
#include <cstdint>

namespace velloran::core::audio_service {

// The capture run allowed to deliver samples and levels; 0 means none.
extern std::atomic<std::uint64_t> active_capture_id;
// The latest smoothed microphone level times 1000 (0 to 1000); the visualizer reads it.
extern std::atomic<std::uint32_t> current_mic_level_milli;
// The same level from 0.0 to 1.0, as the visualizer's bars take it.
float current_mic_level();

// The id take_next_capture_id hands out next.
extern std::atomic<std::uint64_t> next_capture_id;

// A fresh capture id, never 0.
std::uint64_t take_next_capture_id();

}  // namespace velloran::core::audio_service
