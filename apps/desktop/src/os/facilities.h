#pragma once
// The operating-system facilities the system's code calls, handed around as one bundle.

#include <memory>

#include "os/environment.h"
#include "os/launcher.h"
#include "os/process_info.h"
#include "os/registry.h"

namespace velloran::os {

struct Facilities {
  std::shared_ptr<Environment> environment;
  std::shared_ptr<ProcessInfo> process;
  std::shared_ptr<Launcher> launcher;
  std::shared_ptr<Registry> registry;
};

// The real facilities of this machine.
Facilities system_facilities();

}  // namespace velloran::os
