#pragma once
// The daily log files in the logs folder of the application-data folder, and the clean-up of
// old ones at start. Nothing is kept between calls: every path is computed from the clock anew.

#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "errors.h"
#include "support/clock.h"

namespace velloran::logging {

// Failures of this module carry the display text the commands hand back.
template <typename T>
using TextResult = Expected<T, std::string>;

using AppDataDirFn = std::function<AppResult<std::filesystem::path>()>;

inline constexpr std::string_view kLogTarget = "logging";
inline constexpr std::string_view kLogsFolderName = "logs";
inline constexpr auto kLogRetention = std::chrono::days(7);

// The date text of a daily log name: "app-<date>.log", or "app-<date>.log.old" (the older copy
// an oversized file becomes at start). Nothing for any other name.
std::optional<std::string_view> daily_log_date_text(std::string_view file_name);

// Whether a name in the logs folder is a daily log whose date, read as midnight UTC, lies
// strictly before the cutoff.
bool is_expired_log_name(std::string_view file_name, std::chrono::system_clock::time_point cutoff);

class LogFiles {
 public:
  LogFiles(AppDataDirFn app_data_dir, const support::Clock& clock);

  // Created with its parents when nothing exists at its path.
  TextResult<std::filesystem::path> logs_dir() const;
  // "app-<local date>.log" in the logs folder; the file itself is not created.
  TextResult<std::filesystem::path> daily_log_path() const;
  // The stem of today's file ("app-2026-12-14").
  TextResult<std::string> log_file_name() const;

  // Deletes old daily logs (problems with the folder itself go to error_output, not to the
  // log), then logs where today's log goes.
  TextResult<void> init_log_files(std::ostream& error_output) const;

  const support::Clock& clock() const { return clock_; }

 private:
  TextResult<void> delete_old_logs() const;

  AppDataDirFn app_data_dir_;
  const support::Clock& clock_;
};

}  // namespace velloran::logging
