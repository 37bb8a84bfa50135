#pragma once
// What the command bodies reach beyond their inputs: this machine's facilities, the folders
// and the start-up entry. Built once with the application; tests fill it with sims.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "commands/download_claims.h"
#include "commands/model_catalogue.h"
#include "commands/update_services.h"
#include "logging/diagnostics_export.h"
#include "logging/log_files.h"
#include "net/https_client.h"
#include "os/audio_host.h"
#include "os/facilities.h"
#include "support/clock.h"
#include "support/expected.h"

namespace velloran::commands {

// The program's start-up entry, written and read by the autostart module.
struct StartupEntry {
  std::function<Expected<void, std::string>(bool enabled)> set;
  std::function<Expected<bool, std::string>()> is_enabled;
};

struct CommandServices {
  os::Facilities facilities;
  std::shared_ptr<os::AudioHost> audio_host;
  support::Clock* clock = nullptr;
  logging::AppDataDirFn app_data_dir;
  std::shared_ptr<logging::DiagnosticsExporter> diagnostics;
  std::string support_recipient;
  StartupEntry startup_entry;
  // The model downloads running in this process.
  std::shared_ptr<DownloadClaims> model_downloads = std::make_shared<DownloadClaims>();
  // Certificates the downloads trust instead of the system store; only tests set it.
  std::optional<std::filesystem::path> download_ca_file;
  // How long a download may receive nothing before its attempt fails; only tests shorten it.
  std::chrono::milliseconds download_stall_limit{net::kStallLimit};
  // The floor on a download's transfer rate; only tests shorten its window.
  net::LowSpeedLimit download_low_speed{};
  // Where catalogue models are fetched from instead of their own addresses; only tests set it.
  std::optional<std::string> model_catalogue_url;
  // The most a model download outside the catalogue may write; only tests lower it.
  std::uint64_t other_model_size_limit = kOtherModelSizeLimit;
  UpdateServices updates;
};

}  // namespace velloran::commands
