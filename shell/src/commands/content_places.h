#pragma once
// Where the content and model commands find the user's files: the environment and the running
// process decide the data folder, so tests point the bodies at a temporary one.

#include <memory>

#include "commands/command_services.h"
#include "os/environment.h"
#include "os/file_trust.h"
#include "os/process_info.h"
#include "support/clock.h"

namespace velloran::commands {

struct ContentPlaces {
  std::shared_ptr<const os::Environment> environment;
  std::shared_ptr<const os::ProcessInfo> process;
  support::Clock* clock = nullptr;
  // Asked of the model files a search finds and of the shared folders the data folder may be in.
  std::shared_ptr<const os::FileTrust> file_trust;
};

inline ContentPlaces content_places(const CommandServices& services) {
  return ContentPlaces{services.facilities.environment, services.facilities.process, services.clock,
                       services.facilities.file_trust};
}

}  // namespace velloran::commands
