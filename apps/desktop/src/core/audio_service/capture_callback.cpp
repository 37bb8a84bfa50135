#include "core/audio_service/capture_callback.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/audio_service/capture_session.h"
#include "core/audio_service/level_meter.h"
#include "core/log_targets.h"
#include "core/ui_callback.h"
#include "support/log.h"

namespace velloran::core::audio_service {

namespace {

constexpr std::string_view kTarget = kAudioServiceLogTarget;
// Channels whose mean is this small against their mean magnitude cancel each other out.
constexpr float kCancellationRatio = 0.2f;

struct FrameSums {
  float sum = 0.0f;
  float abs_sum = 0.0f;
  float peak = 0.0f;  // the first value of the largest magnitude
};

bool owns_capture(const CaptureCallbackState& state) {
  std::uint64_t active = active_capture_id.load();
  return active != 0 && active == state.capture_id;
}

// The first activation of the guard in an invocation, logged once the frames are done.
struct GuardNote {
  bool pending = false;
  float mean = 0.0f;
  float mean_abs = 0.0f;
};

void log_guard_activation(const CaptureCallbackState& state, const GuardNote& note) {
  log::debug(kTarget, "AudioService: phase-cancellation guard activated (channels={}, avg={:.6f}, mean_abs={:.6f})",
             state.channels, note.mean, note.mean_abs);
}

// sum / channels. Dividing by 1 or 2 is exact as a multiplication, and much cheaper.
template <std::size_t Width>
float per_channel(float sum, float channels) {
  if constexpr (Width == 1) return sum;
  if constexpr (Width == 2) return sum * 0.5f;
  return sum / channels;
}

// A mic wired in antiphase on a stereo input would average to silence; the loudest channel is
// then kept instead of the mean.
template <std::size_t Width>
float mono_value(CaptureCallbackState& state, const FrameSums& frame, float channels, GuardNote& note) {
  float mean = per_channel<Width>(frame.sum, channels);
  if (state.channels < 2) return mean;
  float mean_abs = per_channel<Width>(frame.abs_sum, channels);
  bool cancelling = mean_abs > 0.0f && std::fabs(mean) <= kCancellationRatio * mean_abs;
  if (!cancelling) return mean;
  if (!state.guard_logged) {
    state.guard_logged = true;
    note = {true, mean, mean_abs};
  }
  return frame.peak;
}

void close_level_window(CaptureCallbackState& state) {
  float rms = std::sqrt(state.sum_squares / static_cast<float>(state.window_frames));
  float raw = raw_level(rms);
  state.recent_levels[state.level_index] = raw;
  state.level_index = (state.level_index + 1) % state.recent_levels.size();
  if (state.levels_filled < 3) ++state.levels_filled;
  float target = state.levels_filled == 3
                     ? median_of_three(state.recent_levels[0], state.recent_levels[1], state.recent_levels[2])
                     : raw;
  state.smoothed_level = smooth_level(state.smoothed_level, target);
  state.sum_squares = 0.0f;
  state.window_frames = 0;
}

// The level first, so the meter keeps moving even when the buffer lock is lost.
void publish(CaptureCallbackState& state, std::vector<float>&& mono, bool window_closed) {
  if (window_closed && owns_capture(state)) {
    current_mic_level_milli = level_to_milli(state.smoothed_level);
    report_audio_level(state.smoothed_level);
  }
  {
    auto buffer = state.buffer->lock();
    if (!buffer) return;
    (*buffer)->insert((*buffer)->end(), mono.begin(), mono.end());
  }
  if (auto rate = state.sample_rate_slot->lock()) **rate = state.sample_rate;
}

template <typename Sample>
FrameSums sum_values(const Sample* frame, std::size_t count) {
  FrameSums sums;
  float peak_abs = 0.0f;
  for (std::size_t c = 0; c < count; ++c) {
    float value = sample_to_float(frame[c]);
    float magnitude = std::fabs(value);
    sums.sum += value;
    sums.abs_sum += magnitude;
    if (magnitude > peak_abs) {
      peak_abs = magnitude;
      sums.peak = value;
    }
  }
  return sums;
}

// Mono values of every frame, a trailing shorter piece included, measured into the level window.
// The frames of one window are mixed by a loop without calls, so its accumulators stay in
// registers. Width is the channel count when known at compile time (0: take it from the state).
template <std::size_t Width, typename Sample>
bool mix_down(CaptureCallbackState& state, std::span<const Sample> samples, std::vector<float>& mono) {
  const std::size_t width = Width != 0 ? Width : static_cast<std::size_t>(state.channels);
  const std::size_t frames = (samples.size() + width - 1) / width;
  const float channels = static_cast<float>(state.channels);
  mono.resize(frames);
  GuardNote note;
  bool window_closed = false;
  for (std::size_t k = 0; k < frames;) {
    const std::size_t window_end = k + std::min<std::uint64_t>(frames - k, state.window_len - state.window_frames);
    const std::size_t first = k;
    float sum_squares = state.sum_squares;
    for (; k < window_end; ++k) {
      const std::size_t start = k * width;
      const std::size_t piece = std::min(width, samples.size() - start);
      float value = mono_value<Width>(state, sum_values(samples.data() + start, piece), channels, note);
      mono[k] = value;
      sum_squares += value * value;
    }
    state.sum_squares = sum_squares;
    state.window_frames += window_end - first;
    if (state.window_frames >= state.window_len) {
      close_level_window(state);
      window_closed = true;
    }
  }
  if (note.pending) log_guard_activation(state, note);
  return window_closed;
}

template <typename Sample>
void take_samples(CaptureCallbackState& state, std::span<const Sample> samples) {
  if (!owns_capture(state)) return;
  std::vector<float> mono;
  bool window_closed = false;
  switch (state.channels) {
    case 1: window_closed = mix_down<1>(state, samples, mono); break;
    case 2: window_closed = mix_down<2>(state, samples, mono); break;
    default: window_closed = mix_down<0>(state, samples, mono); break;
  }
  publish(state, std::move(mono), window_closed);
}

template <typename Sample>
os::InputDataCallback callback_of(CaptureCallbackState state) {
  return os::InputCallback<Sample>(
      [state = std::move(state)](std::span<const Sample> samples, const os::InputCallbackInfo&) mutable {
        on_input_samples(state, samples);
      });
}

}  // namespace

CaptureCallbackState make_capture_callback_state(std::shared_ptr<CaptureBuffer> buffer,
                                                 std::shared_ptr<SampleRateSlot> sample_rate_slot,
                                                 std::uint64_t capture_id, std::uint16_t channels,
                                                 std::uint32_t sample_rate) {
  CaptureCallbackState state;
  state.buffer = std::move(buffer);
  state.sample_rate_slot = std::move(sample_rate_slot);
  state.capture_id = capture_id;
  // The device configuration always has a channel; 1 keeps the frame loop sound regardless.
  state.channels = std::max<std::uint64_t>(channels, 1);
  state.window_len = level_window_len(sample_rate);
  state.sample_rate = sample_rate;
  return state;
}

float sample_to_float(std::int16_t sample) { return static_cast<float>(sample) * 0x1p-15f; }

float sample_to_float(std::uint16_t sample) {
  return static_cast<float>(static_cast<std::int16_t>(sample ^ 0x8000u)) * 0x1p-15f;
}

float sample_to_float(float sample) { return sample; }

void on_input_samples(CaptureCallbackState& state, std::span<const std::int16_t> samples) {
  take_samples(state, samples);
}

void on_input_samples(CaptureCallbackState& state, std::span<const std::uint16_t> samples) {
  take_samples(state, samples);
}

void on_input_samples(CaptureCallbackState& state, std::span<const float> samples) {
  take_samples(state, samples);
}

void on_stream_error(const os::AudioHostError& error) {
  log::warn(kTarget, "AudioService: audio stream error: {}", error.message);
}

Expected<os::InputDataCallback, ServiceError> make_data_callback(os::SampleFormat format,
                                                                      CaptureCallbackState state) {
  switch (format) {
    case os::SampleFormat::I16: return callback_of<std::int16_t>(std::move(state));
    case os::SampleFormat::U16: return callback_of<std::uint16_t>(std::move(state));
    case os::SampleFormat::F32: return callback_of<float>(std::move(state));
    default: break;
  }
  return std::unexpected(
      ServiceError::audio(fmt::format("Unsupported sample format: {}", os::sample_format_name(format))));
}

}  // namespace velloran::core::audio_service
