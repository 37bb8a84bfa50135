#include "core/system_environment.h"

#include "core/coordinator/coordinator.h"
#include "core/coordinator/coordinator_environment.h"
#include "core/system_audio_service.h"
#include "settings/paths.h"

namespace velloran::core {

using coordinator::CoordinatorEnvironment;

std::function<AppResult<std::filesystem::path>()> SystemEnvironment::data_dir_source() const {
  return [dir = data_dir] { return dir; };
}

SystemEnvironment system_environment() {
  SystemEnvironment system;
  system.facilities = os::system_facilities();
  system.audio = os::system_audio_facilities();
  system.desktop = os::system_desktop_facilities();
  system.clock = &support::SystemClock::instance();
  system.data_dir = settings::app_data_dir(*system.facilities.environment, *system.facilities.process,
                                           *system.facilities.file_trust);
  return system;
}

CoordinatorEnvironment system_coordinator_environment(const SystemEnvironment& system) {
  CoordinatorEnvironment environment;
  environment.data_dir = system.data_dir_source();
  environment.settings_store = coordinator::SettingsStore::settings_file(system.facilities);
  environment.model_locator = whisper::system_model_locator(system.facilities.environment, system.facilities.process,
                                                            system.facilities.file_trust);
  environment.make_audio_service = [system] { return make_system_audio_service(system); };
  environment.desktop = system.desktop;
  environment.clock = system.clock;
  environment.persistence.data_dir = system.data_dir_source();
  environment.persistence.clock = system.clock;
  return environment;
}

}  // namespace velloran::core
