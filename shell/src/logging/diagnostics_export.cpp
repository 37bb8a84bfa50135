#include "logging/diagnostics_export.h"

#include <fmt/format.h>

#include "core/system_environment.h"
#include "logging/diagnostics_folder.h"
#include "logging/display_text.h"
#include "logging/log_file_sink.h"
#include "logging/redacted_log_stream.h"
#include "logging/zip_writer.h"
#include "os/process_id.h"
#include "support/expected.h"
#include "support/log.h"
#include "support/time_format.h"
#include "support/utf8.h"
#include "support/whole_file.h"

namespace velloran::logging {

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

// For the status file; a link is not followed out of the folder into the archive.
constexpr std::uint64_t kMaxBundledFileBytes = 64 * 1024 * 1024;

TextResult<std::string> read_bytes(const fs::path& path) {
  auto bytes = support::read_whole_text_file(path, kMaxBundledFileBytes, support::Links::Refuse);
  if (!bytes) return std::unexpected(bytes.error().message());
  return std::move(*bytes);
}

std::string entry_name(const fs::path& file) {
  std::string name = file.filename().native();
  if (name.empty() || !support::is_valid_utf8(name)) return "app.log";
  return name;
}

std::vector<fs::path> with_older_copies(const std::vector<fs::path>& log_files) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& file : log_files) {
    files.push_back(file);
    if (fs::exists(older_log_copy(file), ec)) files.push_back(older_log_copy(file));
  }
  return files;
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return a == b || fs::equivalent(a, b, ec);
}

std::optional<BackendRuntimeStatus> read_status(const fs::path& file) {
  auto bytes = read_bytes(file);
  if (!bytes) return std::nullopt;
  return parse_backend_runtime_status(*bytes);
}

}  // namespace

DiagnosticsSources system_diagnostics_sources(const core::SystemEnvironment& system,
                                              std::optional<fs::path> active_log_file) {
  return {system.data_dir_source(),
          [facilities = system.facilities] {
            return settings::AppSettings::load(*facilities.environment, *facilities.process, *facilities.file_trust);
          },
          *system.clock, os::current_process_id(), std::move(active_log_file)};
}

std::string archive_file_name(system_clock::time_point now, std::uint32_t process_id, std::uint64_t number) {
  auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  if (millis < 0) millis += 1000;
  return fmt::format("report-{}-{:03}-{}-{}.zip", support::format_local(now, "%Y%m%d-%H%M%S"), millis, process_id,
                     number);
}

SummarySettings summary_settings(const settings::AppSettings& s) {
  return {std::string(settings::log_name(s.hardware_acceleration_mode)), std::string(settings::log_name(s.selected_model)),
          s.selected_language, std::string(settings::log_name(s.logging_level))};
}

DiagnosticsExporter::DiagnosticsExporter(DiagnosticsSources sources)
    : sources_(std::move(sources)), log_files_(sources_.app_data_dir, sources_.clock) {}

std::vector<fs::path> DiagnosticsExporter::existing_log_files(const fs::path& today) const {
  std::vector<fs::path> files;
  std::error_code ec;
  if (sources_.active_log_file && fs::exists(*sources_.active_log_file, ec)) files.push_back(*sources_.active_log_file);
  if (fs::exists(today, ec) && (files.empty() || !same_file(files.front(), today))) files.push_back(today);
  return files;
}

TextResult<std::string> DiagnosticsExporter::export_diagnostics_bundle(const std::optional<settings::AppSettings>& running) {
  auto folder = diagnostics_dir(sources_.app_data_dir);
  if (!folder) return forward_error(folder);
  const fs::path archive_path =
      *folder / archive_file_name(sources_.clock.system_now(), sources_.process_id, next_number_.fetch_add(1));

  auto today = log_files_.daily_log_path();
  if (!today) return forward_error(today);
  const auto log_files = existing_log_files(*today);

  DiagnosticsSummary summary;
  if (!log_files.empty()) summary.log_file_name = entry_name(log_files.front());
  if (running)
    summary.settings = summary_settings(*running);
  else if (auto loaded = sources_.load_settings())
    summary.settings = summary_settings(*loaded);
  const fs::path status_file = *folder / kBackendStatusFileName;
  summary.status = read_status(status_file);
  summary.generated_at = support::format_rfc3339(sources_.clock.system_now(), support::Rfc3339Offset::Local);

  auto zip = ZipWriter::create(archive_path);
  if (!zip) return forward_error(zip);
  if (auto added = zip->add(kSummaryEntryName, summary_json(summary), sources_.clock.system_now()); !added)
    return forward_error(added);
  // Each session's older copy goes with it: a session that ended in a crash may be there.
  for (const auto& file : with_older_copies(log_files)) {
    auto stream = RedactedLogStream::open(file);
    if (!stream) return forward_error(stream);
    auto added = zip->add(entry_name(file), std::move(*stream), sources_.clock.system_now());
    if (!added) return forward_error(added);
  }
  std::error_code ec;
  if (fs::exists(status_file, ec)) {
    auto bytes = read_bytes(status_file);
    if (!bytes) return forward_error(bytes);
    if (auto added = zip->add(kBackendStatusFileName, std::move(*bytes), sources_.clock.system_now()); !added)
      return forward_error(added);
  }
  if (auto finished = zip->finish(); !finished) return forward_error(finished);

  std::string path = path_text(archive_path);
  log::info(kLogTarget, "Diagnostics bundle exported: {}", path);
  return path;
}

}  // namespace velloran::logging
