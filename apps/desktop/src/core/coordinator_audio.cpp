#include "core/coordinator_audio.h"

#include "support/log.h"

namespace velloran::core {

// No audio service is built in this configuration yet; every workflow takes its
// "not registered" path.
void initialize_audio_service(ServiceRegistry&, const settings::AppSettings&, const CoordinatorEnvironment&) {
  log::debug("core::coordinator", "Initializing AudioService");
}

bool has_audio_service(ServiceRegistry&) { return false; }

std::optional<std::expected<void, ServiceError>> start_audio_capture(ServiceRegistry&) { return std::nullopt; }

std::optional<std::expected<StoppedAudio, ServiceError>> stop_audio_capture(ServiceRegistry&) { return std::nullopt; }

std::optional<std::expected<void, ServiceError>> cancel_audio_capture(ServiceRegistry&) { return std::nullopt; }

void recover_system_audio(ServiceRegistry&) {}

}  // namespace velloran::core
