#pragma once
// Playback endpoints of the PulseAudio server: its sinks, named by their sink name, with the
// volume as a scalar of the sink's base volume (its 0 dB point).

#include <memory>
#include <optional>
#include <string>

#include "os/endpoint_volume.h"
#include "support/expected.h"

namespace velloran::os::linux_os {

class KeptPulseConnection;

class PulseEndpointVolume final : public EndpointVolume {
 public:
  // server: nothing for the user's own server.
  explicit PulseEndpointVolume(std::optional<std::string> server = std::nullopt);
  ~PulseEndpointVolume() override;
  // The enumerator and its endpoints share one connection, kept for the next enumerator while
  // it lasts: each dictation lowers and restores the volume, and a new connection to the server
  // costs several milliseconds at either end.
  Expected<std::unique_ptr<AudioEndpointEnumerator>, EndpointError> create_enumerator() override;

 private:
  std::unique_ptr<KeptPulseConnection> connection_;
};

}  // namespace velloran::os::linux_os
