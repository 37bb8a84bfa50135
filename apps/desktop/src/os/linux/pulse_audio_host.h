#pragma once
// Capture devices of the PulseAudio server: its sources, less the monitors of playback devices
// (those carry what is played, not a microphone).

#include <memory>
#include <optional>
#include <string>

#include "os/audio_host.h"
#include "support/expected.h"

namespace velloran::os::linux_os {

class KeptPulseConnection;

// The device lists and the capture streams share one connection, kept while it lasts: each
// dictation lists the devices and opens a stream.
class PulseAudioHost final : public AudioHost {
 public:
  // server: nothing for the user's own server.
  explicit PulseAudioHost(std::optional<std::string> server = std::nullopt);

  Expected<std::vector<std::shared_ptr<AudioDevice>>, AudioHostError> input_devices() const override;
  std::shared_ptr<AudioDevice> default_input_device() const override;

 private:
  std::shared_ptr<KeptPulseConnection> connection_;
};

}  // namespace velloran::os::linux_os
