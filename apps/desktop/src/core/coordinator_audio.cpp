#include "core/coordinator_audio.h"

#include "core/audio_service.h"
#include "core/coordinator.h"
#include "support/log.h"

namespace velloran::core {

namespace {
constexpr std::string_view kTarget = "core::coordinator";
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

bool has_audio_service(bus::ServiceRegistry& registry) { return registry.get<AudioService>() != nullptr; }

std::optional<std::expected<void, ServiceError>> start_audio_capture(bus::ServiceRegistry& registry) {
  auto* audio = registry.get<AudioService>();
  if (!audio) return std::nullopt;
  return audio->start_recording();
}

std::optional<std::expected<StoppedAudio, ServiceError>> stop_audio_capture(bus::ServiceRegistry& registry) {
  auto* audio = registry.get<AudioService>();
  if (!audio) return std::nullopt;
  if (auto stopped = audio->stop_recording(); !stopped) return std::unexpected(stopped.error());
  StoppedAudio result{audio->last_recording_duration_ms(), audio->last_recording(), {}};
  if (auto receiver = audio->take_transcription_receiver()) {
    auto shared = std::make_shared<TranscriptionReceiver>(std::move(*receiver));
    result.pending = [shared](std::chrono::milliseconds limit)
        -> std::expected<RecognitionResult, support::RecvTimeoutError> {
      auto received = shared->recv_timeout(limit);
      if (!received) return std::unexpected(received.error());
      if (!*received) return RecognitionResult{true, std::move(received->error())};
      return RecognitionResult{false, std::move(**received)};
    };
  }
  return result;
}

std::optional<std::expected<void, ServiceError>> cancel_audio_capture(bus::ServiceRegistry& registry) {
  auto* audio = registry.get<AudioService>();
  if (!audio) return std::nullopt;
  return audio->cancel_recording();
}

void recover_system_audio(bus::ServiceRegistry& registry) {
  if (auto* audio = registry.get<AudioService>()) audio->ducker().startup_recovery();
}

}  // namespace velloran::core
