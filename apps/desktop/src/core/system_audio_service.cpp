#include "core/system_audio_service.h"

#include "core/whisper/backend_status.h"
#include "core/whisper/model_path.h"
#include "core/whisper/whisper_library.h"
#include "os/facilities.h"
#include "settings/paths.h"

namespace velloran::core {

std::expected<std::unique_ptr<AudioService>, ServiceError> make_system_audio_service() {
  auto data_dir = settings::app_data_dir();
  if (!data_dir) return std::unexpected(ServiceError::audio(data_dir.error().message()));
  os::Facilities system = os::system_facilities();
  os::AudioFacilities audio = os::system_audio_facilities();

  whisper::RecognitionRuntime recognition;
  recognition.library = whisper::whisper_cpp_library();
  recognition.environment = system.environment;
  recognition.cpu = audio.cpu;
  recognition.locator = whisper::system_model_locator(system.environment, system.process);
  recognition.status = std::make_shared<whisper::BackendStatusRecorder>(*data_dir / "diagnostics");
  return AudioService::create(AudioServiceParts{
      .audio_host = audio.audio_host,
      .ducker = std::make_unique<platform::windows::AudioDucker>(audio.endpoint_volume, *data_dir),
      .recognition = std::move(recognition),
      .load_settings = {},
  });
}

}  // namespace velloran::core
