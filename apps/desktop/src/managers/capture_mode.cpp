#include "managers/capture_mode.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "managers/log_targets.h"
#include "support/log.h"
#include "support/recognition_audio.h"

namespace velloran::managers {

namespace {

constexpr std::string_view kTarget = kAudioServiceHelpersLogTarget;

std::uint32_t preferred_rate(const os::SupportedConfigRange& range) {
  if (range.covers(48000)) return 48000;
  if (range.covers(44100)) return 44100;
  return std::max(range.min_sample_rate, range.max_sample_rate);
}

auto ranking(const os::StreamConfig& config) {
  return std::make_tuple(sample_format_rank(config.sample_format), config.sample_rate, config.channels);
}

}  // namespace

int sample_format_rank(os::SampleFormat format) {
  switch (format) {
    case os::SampleFormat::F32: return 3;
    case os::SampleFormat::I16: return 2;
    case os::SampleFormat::U16: return 1;
    default: return 0;
  }
}

CaptureMode choose_capture_mode(const os::AudioDevice& device, const os::StreamConfig& default_config) {
  auto ranges = device.supported_input_configs();
  if (!ranges) {
    log::debug(kTarget, "AudioService: failed to enumerate supported input configs: {}", ranges.error().message);
    return {default_config, "default-native"};
  }
  std::optional<os::StreamConfig> native_16k;
  std::optional<os::StreamConfig> preferred;
  for (const auto& range : *ranges) {
    if (!native_16k && range.covers(support::kRecognitionSampleRate))
      native_16k = range.with_sample_rate(support::kRecognitionSampleRate);
    auto candidate = range.with_sample_rate(preferred_rate(range));
    if (!preferred || ranking(candidate) > ranking(*preferred)) preferred = candidate;
  }
  if (native_16k) return {*native_16k, "native-16k"};
  if (preferred) return {*preferred, "preferred-native"};
  return {default_config, "default-native"};
}

}  // namespace velloran::managers
