#pragma once
// A scripted sound system for tests: devices with chosen names, formats and failures, and
// streams that deliver queued buffers from their own capture thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/audio_host.h"
#include "support/expected.h"

namespace velloran::os::sim {

// Interleaved samples of one format; the order matches SampleFormat.
using SimBuffer = std::variant<std::vector<std::int8_t>, std::vector<std::int16_t>, std::vector<std::int32_t>,
                               std::vector<std::int64_t>, std::vector<std::uint8_t>, std::vector<std::uint16_t>,
                               std::vector<std::uint32_t>, std::vector<std::uint64_t>, std::vector<float>,
                               std::vector<double>>;

// What one built stream was asked for, and what became of it.
struct SimStreamRecord {
  StreamParameters parameters;
  SampleFormat sample_format;
  bool played = false;
  bool closed = false;
};

class SimInputDevice final : public AudioDevice {
 public:
  // Supports exactly the default configuration until told otherwise.
  SimInputDevice(std::string name, StreamConfig default_config);
  ~SimInputDevice() override;

  Expected<std::string, AudioHostError> name() const override;
  Expected<std::vector<SupportedConfigRange>, AudioHostError> supported_input_configs() const override;
  Expected<StreamConfig, AudioHostError> default_input_config() const override;
  Expected<std::unique_ptr<InputStream>, AudioHostError> build_input_stream(
      const StreamParameters& parameters, InputDataCallback data_callback,
      StreamErrorCallback error_callback) const override;

  // An error text makes the call fail with it.
  void set_name(Expected<std::string, std::string> name);
  void set_supported_configs(Expected<std::vector<SupportedConfigRange>, std::string> ranges);
  void set_default_config(Expected<StreamConfig, std::string> config);
  void fail_build(std::optional<std::string> error);
  void fail_play(std::optional<std::string> error);

  // Queued for the playing stream, delivered in order on its capture thread. A buffer whose
  // format differs from the stream's reaches the error callback instead.
  void push_buffer(SimBuffer buffer);
  void push_stream_error(std::string message);
  // True once everything queued was delivered and no callback is running.
  bool wait_until_delivered(std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

  std::vector<SimStreamRecord> streams() const;
  std::size_t open_streams() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

class SimAudioHost final : public AudioHost {
 public:
  Expected<std::vector<std::shared_ptr<AudioDevice>>, AudioHostError> input_devices() const override;
  std::shared_ptr<AudioDevice> default_input_device() const override;

  // The first device added is the default until set_default_device says otherwise.
  std::shared_ptr<SimInputDevice> add_device(std::string name, StreamConfig default_config);
  void remove_device(const std::shared_ptr<SimInputDevice>& device);
  void set_default_device(std::shared_ptr<SimInputDevice> device);  // null: no default
  void fail_enumeration(std::optional<std::string> error);

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<SimInputDevice>> devices_;
  std::shared_ptr<SimInputDevice> default_;
  bool default_chosen_ = false;
  std::optional<std::string> enumeration_error_;
};

}  // namespace velloran::os::sim
