#pragma once
// The catalogue's small commands: fixed answers, queries, the microphone list and the
// cancellation of a dictation from a page.

#include "commands/command_services.h"
#include "coordinator/coordinator_state.h"
#include "framework/app_handle.h"
#include "framework/responder.h"

namespace velloran::commands {

framework::Answer get_app_version(const framework::App& app);
framework::Answer get_platform();
framework::Answer get_portable_mode(const CommandServices& services);
framework::Answer get_runtime_state(shell::coordinator::CoordinatorState& coordinator);
framework::Answer get_autostart_enabled(const CommandServices& services);
// Also the body of list_output_devices: the pages get the input devices there too.
framework::Answer list_microphones(const CommandServices& services);
framework::Answer check_permissions();
framework::Answer cancel_recording(shell::coordinator::CoordinatorState& coordinator);
framework::Answer open_settings_file(const CommandServices& services);
framework::Answer debug_set_missing_permissions();
// The permission and preference commands that have nothing to do here.
framework::Answer nothing_to_do();

}  // namespace velloran::commands
