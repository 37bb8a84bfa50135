#pragma once
// The operating-system facilities the system's code calls, handed around as one bundle.

#include <memory>

#include "os/audio_host.h"
#include "os/cpu_topology.h"
#include "os/endpoint_volume.h"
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

// What recording and recognition run on: capture devices, playback volume, processor layout.
struct AudioFacilities {
  std::shared_ptr<AudioHost> audio_host;
  std::shared_ptr<EndpointVolume> endpoint_volume;
  std::shared_ptr<CpuTopology> cpu;
};

// This machine's sound server and processors; nothing connects before it is used.
AudioFacilities system_audio_facilities();

}  // namespace velloran::os
