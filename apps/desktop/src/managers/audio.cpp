#include "managers/audio.h"

#include <optional>

#include "managers/device_names.h"
#include "support/log.h"

namespace velloran::managers {

namespace {
constexpr std::string_view kTarget = "managers::audio";
}

AppResult<AudioManager> AudioManager::create(std::shared_ptr<os::AudioHost> host) {
  // Named after the sound server that does the capture here.
  log::info(kTarget, "AudioManager initialized with host: {}", "PulseAudio");
  return AudioManager(std::move(host));
}

AppResult<std::vector<AudioDeviceInfo>> AudioManager::list_input_devices() const {
  log::debug(kTarget, "Enumerating audio input devices");
  auto devices = host_->input_devices();
  if (!devices) return std::unexpected(AppError::audio(fmt::format("Failed to enumerate devices: {}", devices.error().message)));

  std::optional<std::string> default_name;
  if (auto device = host_->default_input_device())
    if (auto name = device->name()) default_name = std::move(*name);

  std::vector<AudioDeviceInfo> microphones;
  for (const auto& device : *devices) {
    auto name = device->name();
    if (!name) continue;
    if (is_virtual_device_name(*name)) {
      log::debug(kTarget, "Filtering out virtual device: {}", support::log_value(*name));
      continue;
    }
    bool is_default = default_name && *default_name == *name;
    log::debug(kTarget, "Found microphone: {} (default: {})", support::log_value(*name), is_default);
    microphones.push_back({std::move(*name), is_default});
  }
  if (microphones.empty()) {
    log::error(kTarget, "No physical microphones found");
    return std::unexpected(AppError::audio("No microphone found"));
  }
  log::info(kTarget, "Found {} physical microphone(s)", microphones.size());
  return microphones;
}

}  // namespace velloran::managers
