#pragma once
// What the coordinator is built from. Only those who build one (the composition root, the
// coordinator's own units, test fixtures) need this header; users of a built coordinator
// include core/coordinator/coordinator.h alone.

#include <filesystem>
#include <functional>
#include <memory>

#include "core/coordinator/app_state.h"
#include "core/coordinator/coordinator_persistence.h"
#include "core/coordinator/coordinator_threads.h"
#include "core/whisper/model_path.h"
#include "errors.h"
#include "os/facilities.h"
#include "platform/windows/input_hooks.h"
#include "support/clock.h"

namespace velloran::core::audio_service {
class AudioService;
}  // namespace velloran::core::audio_service

namespace velloran::core::coordinator {

// What the coordinator needs of the rest of the system, all of it given by the caller; the
// real one comes from system_coordinator_environment (core/system_environment.h).
struct CoordinatorEnvironment {
  // The folder of history.db, audio and failsafe.
  std::function<AppResult<std::filesystem::path>()> data_dir;
  // How update_settings checks and saves.
  SettingsStore settings_store;
  // The desktop: its keyboard gives the pointer position at recording start and the input
  // hooks (without one the pointer reads as (0, 0) and the input-hook service is left out);
  // its windows and accessibility tree give the dictation's context; its windows, synthetic
  // input and clipboard are where the clipboard service inserts the text.
  os::DesktopFacilities desktop;
  platform::windows::InputHookOptions input_hooks;
  // Where the model check of a recording start looks.
  whisper::ModelLocator model_locator;
  // Builds the audio service.
  std::function<Expected<std::unique_ptr<audio_service::AudioService>, ServiceError>()> make_audio_service;
  // Monotonic instants of the stage timings and the paste thread.
  support::Clock* clock = nullptr;
  PersistenceEnvironment persistence;
  // How the persistence worker and the paste threads start; null: as the program does.
  std::shared_ptr<CoordinatorThreads> threads = std::make_shared<CoordinatorThreads>();
};

}  // namespace velloran::core::coordinator
