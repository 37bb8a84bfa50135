#pragma once
// The audio service as the dictation workflows use it: each call looks the service up in the
// locked registry; a service that is not registered is an error value of its own.

#include <cstdint>
#include <optional>
#include <variant>

#include "core/audio_service/audio_service.h"
#include "core/coordinator/persistence_job.h"
#include "bus/registry.h"
#include "errors.h"
#include "settings/app_settings.h"

namespace velloran::core::coordinator {

struct CoordinatorEnvironment;

struct AudioServiceMissing {};
// Why a call on the audio service did not do its work.
using AudioFailure = std::variant<AudioServiceMissing, ServiceError>;
template <typename T>
using AudioCall = Expected<T, AudioFailure>;

// What a stopped recording leaves to its dictation.
struct StoppedAudio {
  // Moved out of the audio service and shared read-only from here on.
  JobSamples samples;
  // Empty when the service holds no pending result.
  std::optional<audio_service::TranscriptionReceiver> pending;
};

// Builds, initializes, warms up and registers the audio service; a failure leaves it out.
void initialize_audio_service(bus::ServiceRegistry& registry, const settings::AppSettings& settings,
                              const CoordinatorEnvironment& environment);

AudioCall<void> start_audio_capture(bus::ServiceRegistry& registry);
AudioCall<StoppedAudio> stop_audio_capture(bus::ServiceRegistry& registry);
AudioCall<void> cancel_audio_capture(bus::ServiceRegistry& registry);
// Queues the ducker's recovery: lowered system audio or a snapshot on disk is restored.
void recover_system_audio(bus::ServiceRegistry& registry);

}  // namespace velloran::core::coordinator
