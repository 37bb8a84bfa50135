#include "os/facilities.h"
#include "os/linux/cpu_topology.h"
#include "os/linux/file_trust.h"
#include "os/linux/launcher.h"
#include "os/linux/process.h"
#include "os/linux/pulse_audio_host.h"
#include "os/linux/pulse_endpoint_volume.h"
#include "os/linux/registry.h"
#include "os/linux/atspi/atspi_automation.h"
#include "os/linux/x11/x11_clipboard.h"
#include "os/linux/x11/x11_desktop_windows.h"
#include "os/linux/x11/x11_keyboard_hook.h"
#include "os/linux/x11/x11_layered_window.h"
#include "os/linux/x11/x11_synthetic_input.h"

namespace velloran::os {

Facilities system_facilities() {
  auto environment = std::make_shared<linux_os::LinuxEnvironment>();
  Facilities f;
  f.environment = environment;
  f.process = std::make_shared<linux_os::LinuxProcessInfo>();
  f.launcher = std::make_shared<linux_os::LinuxLauncher>();
  f.registry = std::make_shared<linux_os::LinuxRegistry>(environment, linux_os::gtk_settings_file(*environment));
  f.file_trust = std::make_shared<linux_os::LinuxFileTrust>();
  return f;
}

AudioFacilities system_audio_facilities() {
  return {std::make_shared<linux_os::PulseAudioHost>(), std::make_shared<linux_os::PulseEndpointVolume>(),
          std::make_shared<linux_os::LinuxCpuTopology>()};
}

DesktopFacilities system_desktop_facilities(const std::string& display_name) {
  // The hook knows our synthetic keys by the ledger they share.
  auto ledger = std::make_shared<linux_os::InjectionLedger>();
  DesktopFacilities f;
  f.keyboard = std::make_shared<linux_os::X11KeyboardHook>(display_name, ledger);
  f.synthetic_input = std::make_shared<linux_os::X11SyntheticInput>(display_name, ledger);
  f.windows = std::make_shared<linux_os::X11DesktopWindows>(display_name);
  f.automation = std::make_shared<linux_os::AtspiAutomation>();
  f.clipboard = std::make_shared<linux_os::X11Clipboard>(display_name);
  f.primary_selection = std::make_shared<linux_os::X11Clipboard>(display_name, linux_os::X11Selection::Primary);
  f.layered_windows = std::make_shared<linux_os::X11LayeredWindowHost>(display_name);
  return f;
}

}  // namespace velloran::os
