#pragma once
// The data callbacks of a capture stream: each buffer of interleaved samples becomes mono floats
// appended to the service's buffer, and the microphone level is measured on the way. They run on
// the sound system's capture thread, one invocation at a time per stream.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "errors.h"
#include "os/audio_host.h"
#include "support/guarded.h"

namespace velloran::core::audio_service {

using CaptureBuffer = support::Guarded<std::vector<float>, support::LockRank::Service>;
using SampleRateSlot = support::Guarded<std::optional<std::uint32_t>>;

// Owned by one stream's data callback; nobody else touches it.
struct CaptureCallbackState {
  std::shared_ptr<CaptureBuffer> buffer;
  std::shared_ptr<SampleRateSlot> sample_rate_slot;
  std::uint64_t capture_id = 0;
  std::uint64_t channels = 1;
  std::uint64_t window_frames = 0;
  std::uint64_t window_len = 64;
  std::uint64_t level_index = 0;
  std::uint64_t levels_filled = 0;
  float sum_squares = 0.0f;
  std::array<float, 3> recent_levels{};
  float smoothed_level = 0.0f;
  std::uint32_t sample_rate = 0;
  bool guard_logged = false;
};

CaptureCallbackState make_capture_callback_state(std::shared_ptr<CaptureBuffer> buffer,
                                                 std::shared_ptr<SampleRateSlot> sample_rate_slot,
                                                 std::uint64_t capture_id, std::uint16_t channels,
                                                 std::uint32_t sample_rate);

// x / 32768.
float sample_to_float(std::int16_t sample);
// (x - 32768) / 32768.
float sample_to_float(std::uint16_t sample);
// As delivered, neither scaled nor clamped.
float sample_to_float(float sample);

// One delivery of the sound server, as the data callback hands it on.
void on_input_samples(CaptureCallbackState& state, std::span<const std::int16_t> samples);
void on_input_samples(CaptureCallbackState& state, std::span<const std::uint16_t> samples);
void on_input_samples(CaptureCallbackState& state, std::span<const float> samples);

// Stream errors only reach the log; the recording goes on.
void on_stream_error(const os::AudioHostError& error);

// The data callback for the format, owning the state; I16, U16 and F32 only.
Expected<os::InputDataCallback, ServiceError> make_data_callback(os::SampleFormat format,
                                                                      CaptureCallbackState state);

}  // namespace velloran::core::audio_service
