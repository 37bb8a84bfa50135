#pragma once
// Playback endpoints held in memory for tests, with failures injected per kind of call.

#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "os/endpoint_volume.h"
#include "support/expected.h"

namespace velloran::os::sim {

enum class EndpointCall { CreateEnumerator, DefaultEndpoint, OpenEndpoint, GetVolume, SetVolume, GetMute, SetMute };

class SimEndpointVolume final : public EndpointVolume {
 public:
  static constexpr unsigned kAlways = std::numeric_limits<unsigned>::max();

  SimEndpointVolume();
  Expected<std::unique_ptr<AudioEndpointEnumerator>, EndpointError> create_enumerator() override;

  // The first endpoint added becomes the default.
  void add_endpoint(std::string id, float volume = 1.0f, bool muted = false);
  void remove_endpoint(const std::string& id);
  void set_default(std::optional<std::string> id);
  // What the user or another program sets.
  void set_volume(const std::string& id, float volume);
  void set_muted(const std::string& id, bool muted);
  float volume(const std::string& id) const;
  bool muted(const std::string& id) const;

  // The next `times` calls of that kind fail; kAlways until cleared.
  void fail(EndpointCall call, unsigned times = kAlways);
  void clear_failures();
  // From hold to release every call waits before it does anything, as with a sound server that
  // does not answer; held_calls counts the calls waiting now.
  void hold();
  void release();
  unsigned held_calls() const;
  // Calls of that kind made so far, failed ones included.
  unsigned calls(EndpointCall call) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velloran::os::sim
