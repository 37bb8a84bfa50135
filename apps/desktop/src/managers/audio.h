#pragma once
// The microphones the user can choose from.

#include <memory>
#include <string>
#include <vector>

#include "errors.h"
#include "os/audio_host.h"

namespace velloran::managers {

struct AudioDeviceInfo {
  std::string name;  // exactly as the sound system reports it
  bool is_default = false;
  friend bool operator==(const AudioDeviceInfo&, const AudioDeviceInfo&) = default;
};

class AudioManager {
 public:
  static AppResult<AudioManager> create(std::shared_ptr<os::AudioHost> host);

  // Capture devices in the sound system's order, without loopback and virtual ones; an empty
  // result is the error "No microphone found".
  AppResult<std::vector<AudioDeviceInfo>> list_input_devices() const;

 private:
  explicit AudioManager(std::shared_ptr<os::AudioHost> host) : host_(std::move(host)) {}
  std::shared_ptr<os::AudioHost> host_;
};

}  // namespace velloran::managers
