#include "managers/input_device.h"

#include <utility>
#include <vector>

#include "managers/device_names.h"
#include "managers/log_targets.h"
#include "support/log.h"
#include "support/utf8.h"

namespace velloran::managers {

namespace {

constexpr std::string_view kTarget = kAudioServiceHelpersLogTarget;

using NamedDevice = std::pair<std::string, std::shared_ptr<os::AudioDevice>>;

std::vector<NamedDevice> named_input_devices(const os::AudioHost& host) {
  std::vector<NamedDevice> named;
  auto devices = host.input_devices();
  if (!devices) {
    log::warn(kTarget, "AudioService: Failed to enumerate input devices while resolving selected microphone: {}",
              devices.error().message);
    return named;
  }
  for (auto& device : *devices) {
    auto name = device->name();
    if (!name) {
      log::debug(kTarget, "AudioService: Skipping input device with unreadable name: {}", name.error().message);
      continue;
    }
    named.emplace_back(std::move(*name), device);
  }
  return named;
}

Expected<std::shared_ptr<os::AudioDevice>, ServiceError> default_input_device(const os::AudioHost& host) {
  auto device = host.default_input_device();
  if (!device) return std::unexpected(ServiceError::audio("No input device available"));
  if (auto name = device->name())
    log::info(kTarget, "AudioService: Using default microphone '{}'", support::log_value(*name));
  else
    log::warn(kTarget, "AudioService: Using default microphone but failed to read its name: {}", name.error().message);
  return device;
}

}  // namespace

Expected<std::shared_ptr<os::AudioDevice>, ServiceError> resolve_input_device(
    const os::AudioHost& host, const std::optional<std::string>& selected_microphone) {
  std::string_view selection = selected_microphone ? support::trim_white_space(*selected_microphone) : "";
  if (selection.empty()) return default_input_device(host);

  auto named = named_input_devices(host);
  const NamedDevice* found = nullptr;
  for (const auto& entry : named)
    if (entry.first == selection) {
      found = &entry;
      break;
    }
  if (!found) {
    auto wanted = lower_case(selection);
    for (const auto& entry : named)
      if (lower_case(entry.first) == wanted) {
        found = &entry;
        break;
      }
  }
  if (!found) {
    log::warn(kTarget, "AudioService: Selected microphone '{}' was not found; refusing fallback to default input device.",
              support::log_value(selection));
    return std::unexpected(ServiceError::audio(fmt::format("Selected microphone '{}' is not available", selection)));
  }
  log::info(kTarget, "AudioService: Using selected microphone '{}'", support::log_value(found->first));
  return found->second;
}

}  // namespace velloran::managers
