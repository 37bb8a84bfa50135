#include "core/coordinator/coordinator_audio.h"

#include <type_traits>

#include "core/coordinator/coordinator.h"
#include "core/coordinator/coordinator_environment.h"
#include "core/log_targets.h"
#include "support/log.h"

namespace velloran::core::coordinator {

using audio_service::AudioService;

namespace {
constexpr std::string_view kTarget = kCoordinatorLogTarget;
}

void initialize_audio_service(bus::ServiceRegistry& registry, const settings::AppSettings& settings,
                              const CoordinatorEnvironment& environment) {
  log::debug(kTarget, "Initializing AudioService");
  auto built = environment.make_audio_service();
  if (!built) {
    log::error(kTarget, "Failed to create AudioService: {}", built.error().message());
    return;
  }
  std::unique_ptr<AudioService> service = std::move(*built);
  if (auto initialized = service->initialize(settings); !initialized) {
    log::error(kTarget, "Failed to initialize AudioService: {}", initialized.error().message());
    return;
  }
  log::info(kTarget, "AudioService initialized successfully");
  service->start_model_warmup();
  registry.register_service(std::move(service));
}

namespace {
template <typename T>
AudioCall<T> from_service(Expected<T, ServiceError> result) {
  if (!result) return std::unexpected(AudioFailure(std::move(result).error()));
  if constexpr (std::is_void_v<T>) return {};
  else return std::move(*result);
}
}  // namespace

AudioCall<void> start_audio_capture(bus::ServiceRegistry& registry) {
  auto* audio = registry.get<AudioService>();
  if (!audio) return std::unexpected(AudioServiceMissing{});
  return from_service(audio->start_recording());
}

AudioCall<StoppedAudio> stop_audio_capture(bus::ServiceRegistry& registry) {
  auto* audio = registry.get<AudioService>();
  if (!audio) return std::unexpected(AudioServiceMissing{});
  if (auto stopped = audio->stop_recording(); !stopped) return std::unexpected(AudioFailure(stopped.error()));
  StoppedAudio result;
  if (auto samples = audio->take_last_recording()) result.samples = JobSamples(std::move(*samples));
  result.pending = audio->take_transcription_receiver();
  return result;
}

AudioCall<void> cancel_audio_capture(bus::ServiceRegistry& registry) {
  auto* audio = registry.get<AudioService>();
  if (!audio) return std::unexpected(AudioServiceMissing{});
  return from_service(audio->cancel_recording());
}

void recover_system_audio(bus::ServiceRegistry& registry) {
  if (auto* audio = registry.get<AudioService>()) audio->volume().recover();
}

}  // namespace velloran::core::coordinator
