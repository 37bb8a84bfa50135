#pragma once
// The operating-system facilities the system's code calls, handed around as one bundle.

#include <memory>

#include "os/audio_host.h"
#include "os/clipboard.h"
#include "os/cpu_topology.h"
#include "os/desktop_windows.h"
#include "os/endpoint_volume.h"
#include "os/environment.h"
#include "os/file_trust.h"
#include "os/keyboard_hook.h"
#include "os/layered_window.h"
#include "os/launcher.h"
#include "os/process_info.h"
#include "os/registry.h"
#include "os/synthetic_input.h"
#include "os/ui_automation.h"

namespace velloran::os {

struct Facilities {
  std::shared_ptr<Environment> environment;
  std::shared_ptr<ProcessInfo> process;
  std::shared_ptr<Launcher> launcher;
  std::shared_ptr<Registry> registry;
  // Asked of the model files a search finds and of the shared folders the data folder may be in.
  std::shared_ptr<const FileTrust> file_trust;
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

// The user's desktop: keys in and out, windows, the accessibility tree, the clipboard, and the
// host of the small see-through windows drawn beside the pointer.
struct DesktopFacilities {
  std::shared_ptr<KeyboardHook> keyboard;
  std::shared_ptr<SyntheticInput> synthetic_input;
  std::shared_ptr<DesktopWindows> windows;
  std::shared_ptr<UiAutomation> automation;
  std::shared_ptr<Clipboard> clipboard;
  // The selection terminals of the xterm family paste; none where the desktop has no such thing.
  std::shared_ptr<Clipboard> primary_selection;
  std::shared_ptr<LayeredWindowHost> layered_windows;
};

// The desktop of this session on the given display (empty: $DISPLAY); nothing connects
// before it is used.
DesktopFacilities system_desktop_facilities(const std::string& display_name = {});

}  // namespace velloran::os
