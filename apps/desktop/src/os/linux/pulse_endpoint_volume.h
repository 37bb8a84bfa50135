#pragma once
// Playback endpoints of the PulseAudio server: its sinks, named by their sink name, with the
// volume as a scalar of the sink's base volume (its 0 dB point).

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "os/endpoint_volume.h"

namespace velloran::os::linux_os {

class PulseConnection;

class PulseEndpointVolume final : public EndpointVolume {
 public:
  // server: nothing for the user's own server.
  explicit PulseEndpointVolume(std::optional<std::string> server = std::nullopt);
  // The enumerator and its endpoints share one connection, kept for the next enumerator while
  // it lasts: each dictation lowers and restores the volume, and a new connection to the server
  // costs several milliseconds at either end.
  std::expected<std::unique_ptr<AudioEndpointEnumerator>, EndpointError> create_enumerator() override;

 private:
  std::optional<std::string> server_;
  std::mutex mutex_;
  std::shared_ptr<PulseConnection> connection_;
};

}  // namespace velloran::os::linux_os
