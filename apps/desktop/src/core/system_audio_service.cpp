#include "core/system_audio_service.h"

#include "core/whisper/backend_status.h"
#include "core/whisper/cpu_busy_meter.h"
#include "core/whisper/model_path.h"
#include "core/whisper/prepared_state.h"
#include "core/whisper/whisper_library.h"

namespace velloran::core {

using audio_service::AudioService;

Expected<std::unique_ptr<AudioService>, ServiceError> make_system_audio_service(const SystemEnvironment& system) {
  const auto& data_dir = system.data_dir;
  if (!data_dir) return std::unexpected(ServiceError::audio(data_dir.error().message()));
  const os::AudioFacilities& audio = system.audio;

  whisper::RecognitionRuntime recognition;
  recognition.library = whisper::whisper_cpp_library();
  recognition.environment = system.facilities.environment;
  recognition.cpu = audio.cpu;
  recognition.locator = whisper::system_model_locator(system.facilities.environment, system.facilities.process,
                                                    system.facilities.file_trust);
  recognition.status = std::make_shared<whisper::BackendStatusRecorder>(*data_dir / "diagnostics");
  recognition.marker = std::make_shared<whisper::ModelMarker>(*data_dir / whisper::kModelMarkerFileName);
  recognition.worker = std::make_shared<whisper::RecognitionWorker>();
  recognition.prepared = std::make_shared<whisper::PreparedState>();
  recognition.busy = std::make_shared<whisper::CpuBusyMeter>(recognition.cpu);
  return AudioService::create(audio_service::AudioServiceParts{
      .audio_host = audio.audio_host,
      .ducker = std::make_unique<platform::windows::AudioDucker>(audio.endpoint_volume, *data_dir, *system.clock),
      .recognition = std::move(recognition),
  });
}

}  // namespace velloran::core
