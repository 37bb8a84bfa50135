#pragma once
// The diagnostics archive: "report-<local time>-<ms>-<pid>-<n>.zip" in the diagnostics folder
// with the summary, the redacted log and the back-end status file as it is.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "logging/diagnostics_summary.h"
#include "logging/log_files.h"
#include "settings/app_settings.h"
#include "support/clock.h"

// Declared only: the exporter's users need not see this machine's facilities.
namespace velloran::core {
struct SystemEnvironment;
}

namespace velloran::logging {

inline constexpr std::string_view kSummaryEntryName = "summary.json";

using SettingsLoader = std::function<AppResult<settings::AppSettings>()>;

struct DiagnosticsSources {
  AppDataDirFn app_data_dir;
  // The settings file, for an export while no coordinator holds the settings in force.
  SettingsLoader load_settings;
  const support::Clock& clock;
  std::uint32_t process_id;
  // The file the log target writes. It is named once per process, so after midnight it is not
  // today's file; both go into the archive then.
  std::optional<std::filesystem::path> active_log_file;
};

// The running program's: its application-data folder, settings file, clock and process id.
DiagnosticsSources system_diagnostics_sources(const core::SystemEnvironment& system,
                                              std::optional<std::filesystem::path> active_log_file);

std::string archive_file_name(std::chrono::system_clock::time_point now, std::uint32_t process_id,
                              std::uint64_t number);

SummarySettings summary_settings(const settings::AppSettings& settings);

// One per process: it holds the export number.
class DiagnosticsExporter {
 public:
  explicit DiagnosticsExporter(DiagnosticsSources sources);

  // The archive's full path as text, or the display text of the first failure. The summary shows
  // the running settings when given, else what the settings file holds.
  TextResult<std::string> export_diagnostics_bundle(const std::optional<settings::AppSettings>& running = std::nullopt);

 private:
  std::vector<std::filesystem::path> existing_log_files(const std::filesystem::path& today) const;

  DiagnosticsSources sources_;
  LogFiles log_files_;
  std::atomic<std::uint64_t> next_number_{0};
};

}  // namespace velloran::logging
