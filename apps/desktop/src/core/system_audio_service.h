#pragma once
// The audio service on this machine's own sound server, processors and recognition library,
// keeping its volume journal and recognition status in the application-data folder.

#include <memory>

#include "core/audio_service/audio_service.h"
#include "core/system_environment.h"
#include "errors.h"

namespace velloran::core {

// Fails when the application-data folder cannot be determined.
Expected<std::unique_ptr<audio_service::AudioService>, ServiceError> make_system_audio_service(const SystemEnvironment& system);

}  // namespace velloran::core
