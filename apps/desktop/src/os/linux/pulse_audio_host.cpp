#include "os/linux/pulse_audio_host.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "os/linux/pulse_connection.h"

namespace velloran::os::linux_os {

namespace {

constexpr std::string_view kClientName = "Velloran";
// The server's own choice for recording is about two seconds; levels want buffers of ~20 ms.
constexpr std::uint32_t kDefaultBufferMs = 20;

std::optional<SampleFormat> from_pulse(pa_sample_format_t format) {
  switch (format) {
    case PA_SAMPLE_U8: return SampleFormat::U8;
    case PA_SAMPLE_S16NE: return SampleFormat::I16;
    case PA_SAMPLE_S32NE: return SampleFormat::I32;
    case PA_SAMPLE_FLOAT32NE: return SampleFormat::F32;
    default: return std::nullopt;
  }
}

std::optional<pa_sample_format_t> to_pulse(SampleFormat format) {
  switch (format) {
    case SampleFormat::U8: return PA_SAMPLE_U8;
    case SampleFormat::I16: return PA_SAMPLE_S16NE;
    case SampleFormat::I32: return PA_SAMPLE_S32NE;
    case SampleFormat::F32: return PA_SAMPLE_FLOAT32NE;
    default: return std::nullopt;
  }
}

struct SourceFacts {
  std::string name;
  std::string description;
  pa_sample_spec sample_format{};
};

// Collects source descriptions from an info callback.
struct SourceQuery {
  std::vector<SourceFacts> sources;
  bool failed = false;

  static void callback(pa_context*, const pa_source_info* info, int eol, void* self) {
    auto* query = static_cast<SourceQuery*>(self);
    if (eol < 0) query->failed = true;
    if (eol != 0 || !info) return;
    if (info->monitor_of_sink != PA_INVALID_INDEX) return;
    query->sources.push_back({info->name, info->description ? info->description : "", info->sample_spec});
  }
};

class PulseInputStream final : public InputStream {
 public:
  PulseInputStream(std::shared_ptr<PulseConnection> connection, InputDataCallback data, StreamErrorCallback error)
      : connection_(std::move(connection)), data_(std::move(data)), error_(std::move(error)) {}

  // Callbacks run on the connection's event thread with its lock held, so once they are taken
  // away under the lock none of ours runs again, though the connection lives on.
  ~PulseInputStream() override {
    if (stream_) {
      auto lock = connection_->lock();
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
  }

  Expected<void, AudioHostError> connect(const std::string& source, const StreamParameters& parameters,
                                              pa_sample_format_t format) {
    pa_sample_spec sample_format{format, parameters.sample_rate, static_cast<std::uint8_t>(parameters.channels)};
    if (parameters.channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&sample_format))
      return std::unexpected(AudioHostError{fmt::format("invalid stream format ({} channels at {} Hz)",
                                                        parameters.channels, parameters.sample_rate)});
    channels_ = parameters.channels;
    sample_rate_ = parameters.sample_rate;
    pa_channel_map map;
    pa_channel_map_init_extend(&map, sample_format.channels, PA_CHANNEL_MAP_DEFAULT);

    auto lock = connection_->lock();
    stream_ = pa_stream_new(connection_->context(), "Velloran capture", &sample_format, &map);
    if (!stream_) return std::unexpected(AudioHostError{connection_->error_text()});
    pa_stream_set_state_callback(stream_, on_state, this);
    pa_stream_set_read_callback(stream_, on_read, this);

    std::uint32_t frames = parameters.buffer_frames.value_or(parameters.sample_rate * kDefaultBufferMs / 1000);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(std::max<std::size_t>(frames, 1) * pa_frame_size(&sample_format));
    // Started later by play; kept on the named source, so an unplugged microphone ends the
    // stream instead of moving it to another one.
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, source.c_str(), &attr, flags) < 0)
      return std::unexpected(AudioHostError{connection_->error_text()});
    auto* stream = stream_;
    auto settled = connection_->wait_until([stream] { return pa_stream_get_state(stream) != PA_STREAM_CREATING; });
    if (!settled) return std::unexpected(AudioHostError{settled.error()});
    if (pa_stream_get_state(stream_) != PA_STREAM_READY)
      return std::unexpected(AudioHostError{connection_->error_text()});
    ready_ = true;
    return {};
  }

  Expected<void, AudioHostError> play() override {
    auto lock = connection_->lock();
    PulseSuccess uncorked{connection_.get()};
    auto result = uncorked.wait(pa_stream_cork(stream_, 0, PulseSuccess::stream_callback, &uncorked));
    if (!result) return std::unexpected(AudioHostError{result.error()});
    return {};
  }

 private:
  static void on_state(pa_stream* stream, void* self) {
    auto* me = static_cast<PulseInputStream*>(self);
    auto state = pa_stream_get_state(stream);
    if (me->ready_ && !me->failure_reported_ && (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)) {
      me->failure_reported_ = true;
      me->error_(AudioHostError{me->connection_->error_text()});
    }
    me->connection_->signal();
  }

  static void on_read(pa_stream* stream, std::size_t, void* self) {
    auto* me = static_cast<PulseInputStream*>(self);
    while (pa_stream_readable_size(stream) > 0) {
      const void* data = nullptr;
      std::size_t bytes = 0;
      if (pa_stream_peek(stream, &data, &bytes) < 0) {
        me->error_(AudioHostError{me->connection_->error_text()});
        return;
      }
      if (bytes == 0) return;
      if (data) me->deliver(data, bytes);  // no data: a hole in the stream, nothing to hand on
      pa_stream_drop(stream);
    }
  }

  void deliver(const void* data, std::size_t bytes) {
    std::visit([&](auto& callback) { deliver_as(callback, data, bytes); }, data_);
  }

  template <typename Sample>
  void deliver_as(InputCallback<Sample>& callback, const void* data, std::size_t bytes) {
    // Copied out, since the server's memory block promises no alignment for our sample type.
    std::vector<Sample> samples(bytes / sizeof(Sample));
    std::memcpy(samples.data(), data, samples.size() * sizeof(Sample));
    InputCallbackInfo info;
    info.stream_position = std::chrono::nanoseconds(frames_ * 1'000'000'000ull / sample_rate_);
    frames_ += samples.size() / channels_;
    callback(std::span<const Sample>(samples), info);
  }

  std::shared_ptr<PulseConnection> connection_;
  pa_stream* stream_ = nullptr;
  InputDataCallback data_;
  StreamErrorCallback error_;
  std::uint16_t channels_ = 1;
  std::uint32_t sample_rate_ = 1;
  std::uint64_t frames_ = 0;
  bool ready_ = false;
  bool failure_reported_ = false;
};

class PulseInputDevice final : public AudioDevice {
 public:
  PulseInputDevice(std::shared_ptr<KeptPulseConnection> connection, SourceFacts facts)
      : connection_(std::move(connection)), facts_(std::move(facts)) {}

  Expected<std::string, AudioHostError> name() const override {
    return facts_.description.empty() ? facts_.name : facts_.description;
  }

  // The server converts between formats itself; offered are the source's own format and the two
  // the capture code prefers, at the source's own rate and channel count.
  Expected<std::vector<SupportedConfigRange>, AudioHostError> supported_input_configs() const override {
    std::vector<SampleFormat> formats;
    if (auto native = from_pulse(facts_.sample_format.format)) formats.push_back(*native);
    for (auto format : {SampleFormat::F32, SampleFormat::I16})
      if (std::find(formats.begin(), formats.end(), format) == formats.end()) formats.push_back(format);
    std::vector<SupportedConfigRange> ranges;
    for (auto format : formats)
      ranges.push_back({facts_.sample_format.channels, facts_.sample_format.rate, facts_.sample_format.rate, std::nullopt, format});
    return ranges;
  }

  Expected<StreamConfig, AudioHostError> default_input_config() const override {
    return StreamConfig{facts_.sample_format.channels, facts_.sample_format.rate, std::nullopt,
                        from_pulse(facts_.sample_format.format).value_or(SampleFormat::F32)};
  }

  Expected<std::unique_ptr<InputStream>, AudioHostError> build_input_stream(
      const StreamParameters& parameters, InputDataCallback data_callback,
      StreamErrorCallback error_callback) const override {
    auto format = to_pulse(sample_format_of(data_callback));
    if (!format)
      return std::unexpected(AudioHostError{fmt::format("the sound server cannot deliver {} samples",
                                                        sample_format_name(sample_format_of(data_callback)))});
    auto connection = connection_->get();
    if (!connection) return std::unexpected(AudioHostError{connection.error()});
    auto stream = std::make_unique<PulseInputStream>(std::move(*connection), std::move(data_callback),
                                                     std::move(error_callback));
    if (auto connected = stream->connect(facts_.name, parameters, *format); !connected)
      return forward_error(connected);
    return stream;
  }

 private:
  std::shared_ptr<KeptPulseConnection> connection_;
  SourceFacts facts_;
};

}  // namespace

PulseAudioHost::PulseAudioHost(std::optional<std::string> server)
    : connection_(std::make_shared<KeptPulseConnection>(std::move(server), std::string(kClientName))) {}

Expected<std::vector<std::shared_ptr<AudioDevice>>, AudioHostError> PulseAudioHost::input_devices() const {
  auto connection = connection_->get();
  if (!connection) return std::unexpected(AudioHostError{connection.error()});
  auto& c = **connection;
  SourceQuery query;
  {
    auto lock = c.lock();
    auto done = c.wait(pa_context_get_source_info_list(c.context(), SourceQuery::callback, &query));
    if (!done) return std::unexpected(AudioHostError{done.error()});
    if (query.failed) return std::unexpected(AudioHostError{c.error_text()});
  }
  std::vector<std::shared_ptr<AudioDevice>> devices;
  for (auto& facts : query.sources) devices.push_back(std::make_shared<PulseInputDevice>(connection_, std::move(facts)));
  return devices;
}

std::shared_ptr<AudioDevice> PulseAudioHost::default_input_device() const {
  auto connection = connection_->get();
  if (!connection) return nullptr;
  auto& c = **connection;
  auto lock = c.lock();
  auto defaults = c.server_defaults();
  if (!defaults || defaults->source.empty()) return nullptr;
  SourceQuery query;
  if (!c.wait(pa_context_get_source_info_by_name(c.context(), defaults->source.c_str(), SourceQuery::callback,
                                                 &query)) ||
      query.sources.empty())
    return nullptr;
  return std::make_shared<PulseInputDevice>(connection_, std::move(query.sources.front()));
}

}  // namespace velloran::os::linux_os
