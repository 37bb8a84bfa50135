#include "os/linux/pulse_endpoint_volume.h"

#include <algorithm>

#include "os/linux/pulse_connection.h"

namespace velloran::os::linux_os {

namespace {

struct SinkFacts {
  std::string name;
  pa_cvolume volume{};
  pa_volume_t base_volume = PA_VOLUME_NORM;
  bool muted = false;
};

struct SinkQuery {
  std::optional<SinkFacts> sink;
  static void callback(pa_context*, const pa_sink_info* info, int eol, void* self) {
    if (eol != 0 || !info) return;
    auto* query = static_cast<SinkQuery*>(self);
    query->sink = SinkFacts{info->name, info->volume, info->base_volume, info->mute != 0};
    if (query->sink->base_volume == PA_VOLUME_MUTED) query->sink->base_volume = PA_VOLUME_NORM;
  }
};

std::unexpected<EndpointError> failure(std::string text) { return std::unexpected(EndpointError{std::move(text)}); }

// With the lock held.
Expected<SinkFacts, EndpointError> read_sink(const PulseConnection& c, const std::string& name) {
  SinkQuery query;
  auto done = c.wait(pa_context_get_sink_info_by_name(c.context(), name.c_str(), SinkQuery::callback, &query));
  if (!done) return failure(done.error());
  if (!query.sink) return failure("no playback device '" + name + "'");
  return *query.sink;
}

class PulseEndpoint final : public AudioEndpoint {
 public:
  PulseEndpoint(std::shared_ptr<PulseConnection> connection, std::string id)
      : connection_(std::move(connection)), id_(std::move(id)) {}

  const std::string& id() const override { return id_; }

  Expected<float, EndpointError> master_volume() const override {
    auto lock = connection_->lock();
    auto sink = read_sink(*connection_, id_);
    if (!sink) return forward_error(sink);
    double scalar = static_cast<double>(pa_cvolume_max(&sink->volume)) / sink->base_volume;
    return static_cast<float>(std::clamp(scalar, 0.0, 1.0));
  }

  Expected<void, EndpointError> set_master_volume(float scalar) override {
    auto lock = connection_->lock();
    auto sink = read_sink(*connection_, id_);
    if (!sink) return forward_error(sink);
    // Scaling keeps the balance between the channels, as a master volume does.
    auto target = static_cast<pa_volume_t>(std::clamp(scalar, 0.0f, 1.0f) * static_cast<double>(sink->base_volume) + 0.5);
    pa_cvolume volume = sink->volume;
    if (pa_cvolume_max(&volume) == PA_VOLUME_MUTED)
      pa_cvolume_set(&volume, volume.channels, target);
    else
      pa_cvolume_scale(&volume, target);
    PulseSuccess set{connection_.get()};
    auto done = set.wait(pa_context_set_sink_volume_by_name(connection_->context(), id_.c_str(), &volume,
                                                            PulseSuccess::context_callback, &set));
    if (!done) return failure(done.error());
    return {};
  }

  Expected<bool, EndpointError> is_muted() const override {
    auto lock = connection_->lock();
    auto sink = read_sink(*connection_, id_);
    if (!sink) return forward_error(sink);
    return sink->muted;
  }

  Expected<void, EndpointError> set_mute(bool muted) override {
    auto lock = connection_->lock();
    PulseSuccess set{connection_.get()};
    auto done = set.wait(pa_context_set_sink_mute_by_name(connection_->context(), id_.c_str(), muted ? 1 : 0,
                                                          PulseSuccess::context_callback, &set));
    if (!done) return failure(done.error());
    return {};
  }

 private:
  std::shared_ptr<PulseConnection> connection_;
  std::string id_;
};

class PulseEnumerator final : public AudioEndpointEnumerator {
 public:
  explicit PulseEnumerator(std::shared_ptr<PulseConnection> connection) : connection_(std::move(connection)) {}

  Expected<std::unique_ptr<AudioEndpoint>, EndpointError> default_render_endpoint() override {
    std::string name;
    {
      auto lock = connection_->lock();
      auto defaults = connection_->server_defaults();
      if (!defaults) return failure(defaults.error());
      if (defaults->sink.empty()) return failure("no default playback device");
      name = std::move(defaults->sink);
    }
    return endpoint(name);
  }

  Expected<std::unique_ptr<AudioEndpoint>, EndpointError> endpoint(std::string_view id) override {
    std::string name(id);
    auto lock = connection_->lock();
    if (auto sink = read_sink(*connection_, name); !sink) return forward_error(sink);
    return std::make_unique<PulseEndpoint>(connection_, std::move(name));
  }

 private:
  std::shared_ptr<PulseConnection> connection_;
};

}  // namespace

PulseEndpointVolume::PulseEndpointVolume(std::optional<std::string> server)
    : connection_(std::make_unique<KeptPulseConnection>(std::move(server), "Velloran")) {}

PulseEndpointVolume::~PulseEndpointVolume() = default;

Expected<std::unique_ptr<AudioEndpointEnumerator>, EndpointError> PulseEndpointVolume::create_enumerator() {
  auto connection = connection_->get();
  if (!connection) return failure(connection.error());
  return std::make_unique<PulseEnumerator>(std::move(*connection));
}

}  // namespace velloran::os::linux_os
