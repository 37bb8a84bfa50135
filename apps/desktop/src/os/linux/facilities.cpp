#include "os/facilities.h"
#include "os/linux/cpu_topology.h"
#include "os/linux/launcher.h"
#include "os/linux/process.h"
#include "os/linux/pulse_audio_host.h"
#include "os/linux/pulse_endpoint_volume.h"
#include "os/linux/registry.h"

namespace velloran::os {

Facilities system_facilities() {
  auto environment = std::make_shared<linux_os::LinuxEnvironment>();
  std::filesystem::path config;
  if (auto xdg = environment->get("XDG_CONFIG_HOME"); xdg && !xdg->empty())
    config = *xdg;
  else if (auto home = environment->get("HOME"))
    config = std::filesystem::path(*home) / ".config";
  Facilities f;
  f.environment = environment;
  f.process = std::make_shared<linux_os::LinuxProcessInfo>();
  f.launcher = std::make_shared<linux_os::LinuxLauncher>();
  f.registry = std::make_shared<linux_os::LinuxRegistry>(environment, config / "gtk-3.0" / "settings.ini");
  return f;
}

AudioFacilities system_audio_facilities() {
  return {std::make_shared<linux_os::PulseAudioHost>(), std::make_shared<linux_os::PulseEndpointVolume>(),
          std::make_shared<linux_os::LinuxCpuTopology>()};
}

}  // namespace velloran::os
