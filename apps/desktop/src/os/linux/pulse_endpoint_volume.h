#pragma once
// Playback endpoints of the PulseAudio server: its sinks, named by their sink name, with the
// volume as a scalar of the sink's base volume (its 0 dB point).

#include <optional>
#include <string>

#include "os/endpoint_volume.h"

namespace velloran::os::linux_os {

class PulseEndpointVolume final : public EndpointVolume {
 public:
  // server: nothing for the user's own server.
  explicit PulseEndpointVolume(std::optional<std::string> server = std::nullopt);
  // Connects to the server; the enumerator and its endpoints share that one connection.
  std::expected<std::unique_ptr<AudioEndpointEnumerator>, EndpointError> create_enumerator() override;

 private:
  std::optional<std::string> server_;
};

}  // namespace velloran::os::linux_os
