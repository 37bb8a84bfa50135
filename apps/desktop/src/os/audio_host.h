#pragma once
// Capture devices of the sound system: enumeration, their formats, and input streams that call
// back on the sound system's own capture thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/expected.h"

namespace velloran::os {

// The order matches InputDataCallback's alternatives.
enum class SampleFormat : std::uint8_t { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };

// "I8", "I16", ..., "F64".
std::string_view sample_format_name(SampleFormat format);

struct BufferSizeRange {
  std::uint32_t min_frames = 0;
  std::uint32_t max_frames = 0;
  friend bool operator==(const BufferSizeRange&, const BufferSizeRange&) = default;
};

// One stream format a device can deliver.
struct StreamConfig {
  std::uint16_t channels = 1;
  std::uint32_t sample_rate = 0;
  std::optional<BufferSizeRange> buffer_size;  // nothing when not known
  SampleFormat sample_format = SampleFormat::F32;
  friend bool operator==(const StreamConfig&, const StreamConfig&) = default;
};

// A set of stream formats that differ only in sample rate.
struct SupportedConfigRange {
  std::uint16_t channels = 1;
  std::uint32_t min_sample_rate = 0;
  std::uint32_t max_sample_rate = 0;
  std::optional<BufferSizeRange> buffer_size;
  SampleFormat sample_format = SampleFormat::F32;

  bool covers(std::uint32_t rate) const { return min_sample_rate <= rate && rate <= max_sample_rate; }
  StreamConfig with_sample_rate(std::uint32_t rate) const { return {channels, rate, buffer_size, sample_format}; }
  friend bool operator==(const SupportedConfigRange&, const SupportedConfigRange&) = default;
};

// A failure of the sound system, with its own text.
struct AudioHostError {
  std::string message;
};

// Timing of one captured buffer.
struct InputCallbackInfo {
  // How much audio the stream had delivered before this buffer.
  std::chrono::nanoseconds stream_position{0};
};

// Receives one buffer of interleaved samples; the stream's sample format is the callback's.
template <typename Sample>
using InputCallback = std::function<void(std::span<const Sample> samples, const InputCallbackInfo& info)>;

using InputDataCallback =
    std::variant<InputCallback<std::int8_t>, InputCallback<std::int16_t>, InputCallback<std::int32_t>,
                 InputCallback<std::int64_t>, InputCallback<std::uint8_t>, InputCallback<std::uint16_t>,
                 InputCallback<std::uint32_t>, InputCallback<std::uint64_t>, InputCallback<float>,
                 InputCallback<double>>;

inline SampleFormat sample_format_of(const InputDataCallback& callback) {
  return static_cast<SampleFormat>(callback.index());
}

// Errors the running stream reports; the stream goes on unless the sound system ends it.
using StreamErrorCallback = std::function<void(const AudioHostError& error)>;

struct StreamParameters {
  std::uint16_t channels = 1;
  std::uint32_t sample_rate = 0;
  std::optional<std::uint32_t> buffer_frames;  // nothing: the sound system's default size
};

// An open capture stream. It delivers nothing until played; destroying it stops capture and
// returns only after the capture thread has ended, so no callback runs afterwards.
class InputStream {
 public:
  virtual ~InputStream() = default;
  virtual Expected<void, AudioHostError> play() = 0;
};

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  virtual Expected<std::string, AudioHostError> name() const = 0;
  virtual Expected<std::vector<SupportedConfigRange>, AudioHostError> supported_input_configs() const = 0;
  virtual Expected<StreamConfig, AudioHostError> default_input_config() const = 0;
  // The callbacks run on the stream's capture thread, one invocation at a time.
  virtual Expected<std::unique_ptr<InputStream>, AudioHostError> build_input_stream(
      const StreamParameters& parameters, InputDataCallback data_callback,
      StreamErrorCallback error_callback) const = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;
  // Devices that can capture, in the sound system's order.
  virtual Expected<std::vector<std::shared_ptr<AudioDevice>>, AudioHostError> input_devices() const = 0;
  virtual std::shared_ptr<AudioDevice> default_input_device() const = 0;  // null when there is none
};

}  // namespace velloran::os
