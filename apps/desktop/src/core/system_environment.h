#pragma once
// The composition root: this machine's facilities, clock and application-data folder, built
// once at start-up and handed to everything that needs them.

#include <filesystem>
#include <functional>

#include "errors.h"
#include "os/facilities.h"
#include "support/clock.h"

namespace velloran::core {

// Declared only: most users of the environment never build a coordinator (core/coordinator/coordinator_environment.h).
namespace coordinator {
struct CoordinatorEnvironment;
}

struct SystemEnvironment {
  os::Facilities facilities;
  os::AudioFacilities audio;
  // The X display named by DISPLAY; nothing connects until a facility is first used.
  os::DesktopFacilities desktop;
  support::Clock* clock = nullptr;
  // Resolved once; a failure stays the answer for the whole run.
  AppResult<std::filesystem::path> data_dir;

  // The data folder in the form the consumers that ask for it lazily take.
  std::function<AppResult<std::filesystem::path>()> data_dir_source() const;
};

SystemEnvironment system_environment();

// The coordinator on the real machine: the settings file, the system's model places, the audio
// service on this machine's sound server, the keyboard, windows and accessibility tree of the
// X display.
coordinator::CoordinatorEnvironment system_coordinator_environment(const SystemEnvironment& system);

}  // namespace velloran::core
