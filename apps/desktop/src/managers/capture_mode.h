#pragma once
// The stream format a recording asks the device for.

#include <string_view>

#include "os/audio_host.h"

namespace velloran::managers {

struct CaptureMode {
  os::StreamConfig config;
  std::string_view reason;  // "native-16k", "preferred-native" or "default-native"
};

// Float 3, signed 16-bit 2, unsigned 16-bit 1, anything else 0.
int sample_format_rank(os::SampleFormat format);

// 16 kHz when the device offers it (recognition runs at 16 kHz, so nothing needs resampling),
// else the best format the device offers, else its default configuration.
CaptureMode choose_capture_mode(const os::AudioDevice& device, const os::StreamConfig& default_config);

}  // namespace velloran::managers
