#pragma once
// The running program's collaborators of the setup sequence and of the commands, built once
// from this machine's facilities at the composition root.

#include <filesystem>
#include <memory>
#include <optional>

#include "commands/command_services.h"
#include "core/system_environment.h"
#include "setup/setup_environment.h"

namespace velloran::shell::setup {

SetupEnvironment system_setup_environment(const core::SystemEnvironment& system);

// The log file the log target writes, for the diagnostics archive.
std::shared_ptr<const commands::CommandServices> system_command_services(
    const core::SystemEnvironment& system, std::optional<std::filesystem::path> active_log_file);

// The process-wide desktop services the core reaches without being handed them: the native
// toasts and the visualizer's window.
void install_system_desktop_services(const core::SystemEnvironment& system);

}  // namespace velloran::shell::setup
