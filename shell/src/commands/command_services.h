#pragma once
// What the command bodies reach beyond their inputs: this machine's facilities, the folders
// and the start-up entry. Built once with the application; tests fill it with sims.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "commands/update_commands.h"
#include "logging/diagnostics_export.h"
#include "logging/log_files.h"
#include "os/audio_host.h"
#include "os/facilities.h"
#include "os/process_runner.h"
#include "support/clock.h"

namespace velloran::commands {

// The program's start-up entry, written and read by the autostart module.
struct StartupEntry {
  std::function<std::expected<void, std::string>(bool enabled)> set;
  std::function<std::expected<bool, std::string>()> is_enabled;
};

struct CommandServices {
  os::Facilities facilities;
  std::shared_ptr<os::AudioHost> audio_host;
  std::shared_ptr<os::ProcessRunner> process_runner;
  const support::Clock* clock = nullptr;
  logging::AppDataDirFn app_data_dir;
  std::shared_ptr<logging::DiagnosticsExporter> diagnostics;
  std::string support_recipient;
  StartupEntry startup_entry;
  UpdateServices updates;
};

}  // namespace velloran::commands
