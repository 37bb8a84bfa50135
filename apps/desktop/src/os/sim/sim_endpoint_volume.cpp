#include "os/sim/sim_endpoint_volume.h"

#include <fmt/format.h>

#include <array>
#include <condition_variable>
#include <map>
#include <mutex>

namespace velloran::os::sim {

struct SimEndpointVolume::State {
  struct Endpoint {
    float volume = 1.0f;
    bool muted = false;
  };
  mutable std::mutex mutex;
  std::map<std::string, Endpoint, std::less<>> endpoints;
  std::optional<std::string> default_id;
  std::array<unsigned, 7> failures{};
  std::array<unsigned, 7> calls{};

  bool held = false;
  unsigned waiting = 0;
  std::condition_variable released;

  // Counts the call, waits out a hold; an error when an injected failure is due.
  Expected<void, EndpointError> enter(EndpointCall call, std::unique_lock<std::mutex>& lock) {
    auto i = static_cast<std::size_t>(call);
    ++calls[i];
    ++waiting;
    released.wait(lock, [&] { return !held; });
    --waiting;
    if (failures[i] == 0) return {};
    if (failures[i] != kAlways) --failures[i];
    return std::unexpected(EndpointError{fmt::format("injected failure ({})", i)});
  }

  Expected<Endpoint*, EndpointError> find(std::string_view id) {
    auto it = endpoints.find(id);
    if (it == endpoints.end()) return std::unexpected(EndpointError{fmt::format("no endpoint '{}'", id)});
    return &it->second;
  }
};

namespace {

using State = SimEndpointVolume::State;

class SimEndpoint final : public AudioEndpoint {
 public:
  SimEndpoint(std::shared_ptr<State> state, std::string id) : state_(std::move(state)), id_(std::move(id)) {}
  const std::string& id() const override { return id_; }

  Expected<float, EndpointError> master_volume() const override {
    return with_endpoint(EndpointCall::GetVolume, [](State::Endpoint& e) { return e.volume; });
  }
  Expected<void, EndpointError> set_master_volume(float scalar) override {
    return with_endpoint(EndpointCall::SetVolume, [scalar](State::Endpoint& e) { e.volume = scalar; });
  }
  Expected<bool, EndpointError> is_muted() const override {
    return with_endpoint(EndpointCall::GetMute, [](State::Endpoint& e) { return e.muted; });
  }
  Expected<void, EndpointError> set_mute(bool muted) override {
    return with_endpoint(EndpointCall::SetMute, [muted](State::Endpoint& e) { e.muted = muted; });
  }

 private:
  template <typename F>
  auto with_endpoint(EndpointCall call, F&& f) const -> Expected<decltype(f(std::declval<State::Endpoint&>())), EndpointError> {
    std::unique_lock lock(state_->mutex);
    if (auto entered = state_->enter(call, lock); !entered) return forward_error(entered);
    auto endpoint = state_->find(id_);
    if (!endpoint) return forward_error(endpoint);
    if constexpr (std::is_void_v<decltype(f(**endpoint))>) {
      f(**endpoint);
      return {};
    } else {
      return f(**endpoint);
    }
  }

  std::shared_ptr<State> state_;
  std::string id_;
};

class SimEnumerator final : public AudioEndpointEnumerator {
 public:
  explicit SimEnumerator(std::shared_ptr<State> state) : state_(std::move(state)) {}

  Expected<std::unique_ptr<AudioEndpoint>, EndpointError> default_render_endpoint() override {
    std::unique_lock lock(state_->mutex);
    if (auto entered = state_->enter(EndpointCall::DefaultEndpoint, lock); !entered) return forward_error(entered);
    if (!state_->default_id) return std::unexpected(EndpointError{"no default playback endpoint"});
    return open(*state_->default_id);
  }

  Expected<std::unique_ptr<AudioEndpoint>, EndpointError> endpoint(std::string_view id) override {
    std::unique_lock lock(state_->mutex);
    if (auto entered = state_->enter(EndpointCall::OpenEndpoint, lock); !entered) return forward_error(entered);
    return open(id);
  }

 private:
  Expected<std::unique_ptr<AudioEndpoint>, EndpointError> open(std::string_view id) {
    if (auto found = state_->find(id); !found) return forward_error(found);
    return std::make_unique<SimEndpoint>(state_, std::string(id));
  }

  std::shared_ptr<State> state_;
};

}  // namespace

SimEndpointVolume::SimEndpointVolume() : state_(std::make_shared<State>()) {}

Expected<std::unique_ptr<AudioEndpointEnumerator>, EndpointError> SimEndpointVolume::create_enumerator() {
  std::unique_lock lock(state_->mutex);
  if (auto entered = state_->enter(EndpointCall::CreateEnumerator, lock); !entered) return forward_error(entered);
  return std::make_unique<SimEnumerator>(state_);
}

void SimEndpointVolume::add_endpoint(std::string id, float volume, bool muted) {
  std::lock_guard lock(state_->mutex);
  if (!state_->default_id) state_->default_id = id;
  state_->endpoints[std::move(id)] = {volume, muted};
}

void SimEndpointVolume::remove_endpoint(const std::string& id) {
  std::lock_guard lock(state_->mutex);
  state_->endpoints.erase(id);
  if (state_->default_id == id) state_->default_id.reset();
}

void SimEndpointVolume::set_default(std::optional<std::string> id) {
  std::lock_guard lock(state_->mutex);
  state_->default_id = std::move(id);
}

void SimEndpointVolume::set_volume(const std::string& id, float volume) {
  std::lock_guard lock(state_->mutex);
  state_->endpoints.at(id).volume = volume;
}

void SimEndpointVolume::set_muted(const std::string& id, bool muted) {
  std::lock_guard lock(state_->mutex);
  state_->endpoints.at(id).muted = muted;
}

float SimEndpointVolume::volume(const std::string& id) const {
  std::lock_guard lock(state_->mutex);
  return state_->endpoints.at(id).volume;
}

bool SimEndpointVolume::muted(const std::string& id) const {
  std::lock_guard lock(state_->mutex);
  return state_->endpoints.at(id).muted;
}

void SimEndpointVolume::fail(EndpointCall call, unsigned times) {
  std::lock_guard lock(state_->mutex);
  state_->failures[static_cast<std::size_t>(call)] = times;
}

void SimEndpointVolume::clear_failures() {
  std::lock_guard lock(state_->mutex);
  state_->failures.fill(0);
}

void SimEndpointVolume::hold() {
  std::lock_guard lock(state_->mutex);
  state_->held = true;
}

void SimEndpointVolume::release() {
  {
    std::lock_guard lock(state_->mutex);
    state_->held = false;
  }
  state_->released.notify_all();
}

unsigned SimEndpointVolume::held_calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->waiting;
}

unsigned SimEndpointVolume::calls(EndpointCall call) const {
  std::lock_guard lock(state_->mutex);
  return state_->calls[static_cast<std::size_t>(call)];
}

}  // namespace velloran::os::sim
