#pragma once
// The audio service as the dictation workflows use it: each call looks the service up in the
// locked registry and answers nothing when it is not registered.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bus/registry.h"
#include "errors.h"
#include "settings/app_settings.h"
#include "support/channel.h"

namespace velloran::core {

struct CoordinatorEnvironment;

// One recognition result: the text, or the failure message.
struct RecognitionResult {
  bool failed = false;
  std::string text;
};

// The pending result of a stopped recording: a receive with a time limit.
using PendingRecognition =
    std::function<std::expected<RecognitionResult, support::RecvTimeoutError>(std::chrono::milliseconds limit)>;

struct StoppedAudio {
  std::uint64_t duration_ms = 0;
  std::optional<std::vector<float>> samples;
  // Empty when the service holds no pending result.
  PendingRecognition pending;
};

// Builds, initializes, warms up and registers the audio service; a failure leaves it out.
void initialize_audio_service(bus::ServiceRegistry& registry, const settings::AppSettings& settings,
                              const CoordinatorEnvironment& environment);

bool has_audio_service(bus::ServiceRegistry& registry);
std::optional<std::expected<void, ServiceError>> start_audio_capture(bus::ServiceRegistry& registry);
std::optional<std::expected<StoppedAudio, ServiceError>> stop_audio_capture(bus::ServiceRegistry& registry);
std::optional<std::expected<void, ServiceError>> cancel_audio_capture(bus::ServiceRegistry& registry);
// The ducker's recovery: lowered system audio or a snapshot on disk is restored.
void recover_system_audio(bus::ServiceRegistry& registry);

}  // namespace velloran::core
