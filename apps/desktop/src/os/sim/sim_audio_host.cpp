#include "os/sim/sim_audio_host.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

namespace velloran::os::sim {

namespace {
template <typename T>
Expected<T, AudioHostError> as_result(const Expected<T, std::string>& value) {
  if (value) return *value;
  return std::unexpected(AudioHostError{value.error()});
}
}  // namespace

using QueuedEvent = std::variant<SimBuffer, AudioHostError>;

struct SimInputDevice::Shared {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  Expected<std::string, std::string> name;
  Expected<std::vector<SupportedConfigRange>, std::string> supported;
  Expected<StreamConfig, std::string> default_config;
  std::optional<std::string> build_error;
  std::optional<std::string> play_error;
  std::deque<QueuedEvent> queue;
  int delivering = 0;
  std::vector<SimStreamRecord> records;
};

namespace {

class SimInputStream final : public InputStream {
 public:
  SimInputStream(std::shared_ptr<SimInputDevice::Shared> shared, std::size_t record, StreamParameters parameters,
                 InputDataCallback data, StreamErrorCallback error)
      : shared_(std::move(shared)),
        record_(record),
        parameters_(parameters),
        data_(std::move(data)),
        error_(std::move(error)) {}

  ~SimInputStream() override {
    {
      std::lock_guard lock(shared_->mutex);
      stopping_ = true;
    }
    shared_->changed.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(shared_->mutex);
    shared_->records[record_].closed = true;
  }

  Expected<void, AudioHostError> play() override {
    std::lock_guard lock(shared_->mutex);
    if (shared_->play_error) return std::unexpected(AudioHostError{*shared_->play_error});
    if (thread_.joinable()) return {};
    shared_->records[record_].played = true;
    thread_ = std::thread([this] { run(); });
    return {};
  }

 private:
  void run() {
    std::unique_lock lock(shared_->mutex);
    for (;;) {
      shared_->changed.wait(lock, [&] { return stopping_ || !shared_->queue.empty(); });
      if (stopping_) return;
      QueuedEvent event = std::move(shared_->queue.front());
      shared_->queue.pop_front();
      ++shared_->delivering;
      lock.unlock();
      if (auto* error = std::get_if<AudioHostError>(&event))
        error_(*error);
      else
        deliver(std::get<SimBuffer>(event));
      lock.lock();
      --shared_->delivering;
      shared_->changed.notify_all();
    }
  }

  void deliver(const SimBuffer& buffer) {
    if (buffer.index() != data_.index()) {
      error_(AudioHostError{fmt::format("sim buffer of {} samples for a stream of {} samples",
                                        sample_format_name(static_cast<SampleFormat>(buffer.index())),
                                        sample_format_name(sample_format_of(data_)))});
      return;
    }
    std::visit(
        [&](const auto& samples) {
          using Sample = typename std::decay_t<decltype(samples)>::value_type;
          InputCallbackInfo info;
          if (parameters_.sample_rate > 0)
            info.stream_position = std::chrono::nanoseconds(frames_ * 1'000'000'000ull / parameters_.sample_rate);
          std::get<InputCallback<Sample>>(data_)(std::span<const Sample>(samples), info);
          frames_ += samples.size() / std::max<std::uint16_t>(parameters_.channels, 1);
        },
        buffer);
  }

  std::shared_ptr<SimInputDevice::Shared> shared_;
  std::size_t record_;
  StreamParameters parameters_;
  InputDataCallback data_;
  StreamErrorCallback error_;
  std::uint64_t frames_ = 0;
  bool stopping_ = false;  // under shared_->mutex
  std::thread thread_;
};

}  // namespace

SimInputDevice::SimInputDevice(std::string name, StreamConfig default_config) : shared_(std::make_shared<Shared>()) {
  shared_->name = std::move(name);
  shared_->default_config = default_config;
  shared_->supported = std::vector<SupportedConfigRange>{{default_config.channels, default_config.sample_rate,
                                                          default_config.sample_rate, default_config.buffer_size,
                                                          default_config.sample_format}};
}

SimInputDevice::~SimInputDevice() = default;

Expected<std::string, AudioHostError> SimInputDevice::name() const {
  std::lock_guard lock(shared_->mutex);
  return as_result(shared_->name);
}

Expected<std::vector<SupportedConfigRange>, AudioHostError> SimInputDevice::supported_input_configs() const {
  std::lock_guard lock(shared_->mutex);
  return as_result(shared_->supported);
}

Expected<StreamConfig, AudioHostError> SimInputDevice::default_input_config() const {
  std::lock_guard lock(shared_->mutex);
  return as_result(shared_->default_config);
}

Expected<std::unique_ptr<InputStream>, AudioHostError> SimInputDevice::build_input_stream(
    const StreamParameters& parameters, InputDataCallback data_callback, StreamErrorCallback error_callback) const {
  std::lock_guard lock(shared_->mutex);
  if (shared_->build_error) return std::unexpected(AudioHostError{*shared_->build_error});
  shared_->records.push_back({parameters, sample_format_of(data_callback)});
  return std::make_unique<SimInputStream>(shared_, shared_->records.size() - 1, parameters, std::move(data_callback),
                                          std::move(error_callback));
}

void SimInputDevice::set_name(Expected<std::string, std::string> name) {
  std::lock_guard lock(shared_->mutex);
  shared_->name = std::move(name);
}

void SimInputDevice::set_supported_configs(Expected<std::vector<SupportedConfigRange>, std::string> ranges) {
  std::lock_guard lock(shared_->mutex);
  shared_->supported = std::move(ranges);
}

void SimInputDevice::set_default_config(Expected<StreamConfig, std::string> config) {
  std::lock_guard lock(shared_->mutex);
  shared_->default_config = std::move(config);
}

void SimInputDevice::fail_build(std::optional<std::string> error) {
  std::lock_guard lock(shared_->mutex);
  shared_->build_error = std::move(error);
}

void SimInputDevice::fail_play(std::optional<std::string> error) {
  std::lock_guard lock(shared_->mutex);
  shared_->play_error = std::move(error);
}

void SimInputDevice::push_buffer(SimBuffer buffer) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->queue.emplace_back(std::move(buffer));
  }
  shared_->changed.notify_all();
}

void SimInputDevice::push_stream_error(std::string message) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->queue.emplace_back(AudioHostError{std::move(message)});
  }
  shared_->changed.notify_all();
}

bool SimInputDevice::wait_until_delivered(std::chrono::milliseconds limit) const {
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, limit,
                                   [&] { return shared_->queue.empty() && shared_->delivering == 0; });
}

std::vector<SimStreamRecord> SimInputDevice::streams() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->records;
}

std::size_t SimInputDevice::open_streams() const {
  std::lock_guard lock(shared_->mutex);
  return static_cast<std::size_t>(
      std::count_if(shared_->records.begin(), shared_->records.end(), [](const auto& r) { return !r.closed; }));
}

Expected<std::vector<std::shared_ptr<AudioDevice>>, AudioHostError> SimAudioHost::input_devices() const {
  std::lock_guard lock(mutex_);
  if (enumeration_error_) return std::unexpected(AudioHostError{*enumeration_error_});
  return std::vector<std::shared_ptr<AudioDevice>>(devices_.begin(), devices_.end());
}

std::shared_ptr<AudioDevice> SimAudioHost::default_input_device() const {
  std::lock_guard lock(mutex_);
  return default_;
}

std::shared_ptr<SimInputDevice> SimAudioHost::add_device(std::string name, StreamConfig default_config) {
  auto device = std::make_shared<SimInputDevice>(std::move(name), default_config);
  std::lock_guard lock(mutex_);
  devices_.push_back(device);
  if (!default_chosen_ && !default_) default_ = device;
  return device;
}

void SimAudioHost::remove_device(const std::shared_ptr<SimInputDevice>& device) {
  std::lock_guard lock(mutex_);
  std::erase(devices_, device);
  if (default_ == device) default_ = nullptr;
}

void SimAudioHost::set_default_device(std::shared_ptr<SimInputDevice> device) {
  std::lock_guard lock(mutex_);
  default_ = std::move(device);
  default_chosen_ = true;
}

void SimAudioHost::fail_enumeration(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  enumeration_error_ = std::move(error);
}

}  // namespace velloran::os::sim
