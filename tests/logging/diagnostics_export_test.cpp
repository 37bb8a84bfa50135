#include "logging/diagnostics_export.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <ctime>

#include "log_capture.h"
#include "logging_test_support.h"
#include "manual_clock.h"
#include "os/sim/sim_desktop.h"
#include "settings/paths.h"
#include "support/log.h"
#include "temp_dir.h"
#include "whole_file_bytes.h"

using namespace velloran;
using namespace velloran::logging;
using namespace velloran::logging::testing;
namespace fs = std::filesystem;

namespace {

struct ZipEntry {
  std::string name;
  std::int32_t method;
  std::uint8_t opsys;
  std::uint32_t attributes;
  std::tm modified;  // as the archive's DOS fields give it
  std::string content;
};

std::vector<ZipEntry> read_zip(const fs::path& path) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!archive) ADD_FAILURE() << "cannot open " << path << ": " << code;
  if (!archive) return {};
  std::vector<ZipEntry> entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t stat;
    zip_stat_index(archive, index, 0, &stat);
    ZipEntry entry{stat.name, stat.comp_method, 0, 0, {}, {}};
    zip_file_get_external_attributes(archive, index, 0, &entry.opsys, &entry.attributes);
    // libzip reads the DOS fields as local time.
    localtime_r(&stat.mtime, &entry.modified);
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    entry.content.resize(stat.size);
    zip_fread(file, entry.content.data(), stat.size);
    zip_fclose(file);
    entries.push_back(std::move(entry));
  }
  zip_discard(archive);
  return entries;
}

std::vector<std::string> names(const std::vector<ZipEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

settings::AppSettings chosen_settings() {
  settings::AppSettings s;
  s.hardware_acceleration_mode = settings::HardwareAccelerationMode::CpuOnly;
  s.selected_model = settings::WhisperModel::Turbo;
  s.logging_level = settings::LoggingLevel::Debug;
  s.selected_language = "de";
  return s;
}

struct ExportFolder {
  fixtures::TempDir temp{"export"};
  fixtures::ManualClock clock;
  std::function<AppResult<settings::AppSettings>()> load_settings = [] { return AppResult<settings::AppSettings>(chosen_settings()); };
  std::optional<fs::path> active_log;

  fs::path logs() const { return temp.path() / "logs"; }
  fs::path diagnostics() const { return temp.path() / "diagnostics"; }
  DiagnosticsExporter exporter() {
    return DiagnosticsExporter({data_dir_at(temp.path()), load_settings, clock, 4242, active_log});
  }
};

const char* const kLiveLog =
    "[2026-12-14][03:00:00][core::coordinator][DEBUG] Transcription text: meet me at noon\r\n"
    "[2026-12-14][03:00:01][audio][DEBUG] Found microphone: Headset (default: true)\r\n"
    "[2026-12-14][03:00:02][logging][INFO] Logging to: /home/anna/.local/share/Velloran/logs\xff\n";

const char* const kStatus = "{\"actual_backend\":\"vulkan\",\"gpu_failure_count\":1,\"session_force_cpu\":false}";

}  // namespace

TEST(DiagnosticsExport, ArchiveEntriesOptionsAndContent) {
  LocalZone local("AEST-10");
  ExportFolder f;
  f.clock.set_system_now(utc("2026-12-14T03:04:05.007Z"));
  fs::create_directories(f.logs());
  fs::create_directories(f.diagnostics());
  write_file(f.logs() / "app-2026-12-14.log", kLiveLog);
  write_file(f.diagnostics() / "backend-runtime-status.json", kStatus);
  fixtures::ScopedLogCapture capture;

  auto path = f.exporter().export_diagnostics_bundle();
  ASSERT_TRUE(path) << path.error();
  const fs::path archive = f.diagnostics() / "report-20261214-130405-007-4242-0.zip";
  EXPECT_EQ(*path, archive.string());
  EXPECT_EQ(capture->messages(log::Level::Info, kLogTarget), std::vector<std::string>{"Diagnostics bundle exported: " + *path});

  auto entries = read_zip(archive);
  ASSERT_EQ(names(entries), (std::vector<std::string>{"summary.json", "app-2026-12-14.log", "backend-runtime-status.json"}));
  for (const auto& e : entries) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.method, ZIP_CM_DEFLATE);
    EXPECT_EQ(e.opsys, ZIP_OPSYS_UNIX);
    EXPECT_EQ(e.attributes >> 16, 0100644u);
    // The UTC calendar time, at the two-second steps of the format.
    EXPECT_EQ(std::make_tuple(e.modified.tm_year + 1900, e.modified.tm_mon + 1, e.modified.tm_mday, e.modified.tm_hour,
                              e.modified.tm_min, e.modified.tm_sec),
              std::make_tuple(2026, 12, 14, 3, 4, 4));
  }
  EXPECT_EQ(entries[0].content,
            "{\n"
            "  \"generated_at\": \"2026-12-14T13:04:05.007+10:00\",\n"
            "  \"app_version\": \"1.0.15\",\n"
            "  \"platform\": \"linux\",\n"
            "  \"log_file_name\": \"app-2026-12-14.log\",\n"
            "  \"hardware_acceleration_mode\": \"CpuOnly\",\n"
            "  \"selected_model\": \"Turbo\",\n"
            "  \"selected_language\": \"de\",\n"
            "  \"logging_level\": \"Debug\",\n"
            "  \"privacy_notice\": \"No audio recordings or transcription text are automatically included. User "
            "chooses if/what to share.\",\n"
            "  \"actual_backend\": \"vulkan\",\n"
            "  \"last_fallback_reason\": null,\n"
            "  \"gpu_failure_count\": 1,\n"
            "  \"session_force_cpu\": false\n"
            "}");
  EXPECT_EQ(entries[1].content,
            "[2026-12-14][03:00:00][core::coordinator][DEBUG] Transcription text: [REDACTED_TRANSCRIPTION_TEXT]\n"
            "[2026-12-14][03:00:01][audio][DEBUG] Found microphone: [REDACTED_DEVICE] (default: true)\n"
            "[2026-12-14][03:00:02][logging][INFO] Logging to: /home/[REDACTED_USER]/.local/share/Velloran/logs\xEF\xBF\xBD\n");
  EXPECT_EQ(entries[2].content, kStatus);
  EXPECT_EQ(fixtures::file_text(f.logs() / "app-2026-12-14.log"), kLiveLog);
}

TEST(DiagnosticsExport, WithoutLogStatusOrSettingsOnlyTheSummaryIsWritten) {
  LocalZone local("UTC0");
  ExportFolder f;
  f.clock.set_system_now(utc("2026-12-14T03:04:05Z"));
  f.load_settings = [] { return AppResult<settings::AppSettings>(std::unexpected(AppError::make(AppError::Kind::Config, "x"))); };
  auto path = f.exporter().export_diagnostics_bundle();
  ASSERT_TRUE(path) << path.error();
  auto entries = read_zip(*path);
  ASSERT_EQ(names(entries), std::vector<std::string>{"summary.json"});
  EXPECT_EQ(entries[0].content,
            "{\n"
            "  \"generated_at\": \"2026-12-14T03:04:05+00:00\",\n"
            "  \"app_version\": \"1.0.15\",\n"
            "  \"platform\": \"linux\",\n"
            "  \"log_file_name\": null,\n"
            "  \"hardware_acceleration_mode\": null,\n"
            "  \"selected_model\": null,\n"
            "  \"selected_language\": null,\n"
            "  \"logging_level\": null,\n"
            "  \"privacy_notice\": \"No audio recordings or transcription text are automatically included. User "
            "chooses if/what to share.\",\n"
            "  \"actual_backend\": null,\n"
            "  \"last_fallback_reason\": null,\n"
            "  \"gpu_failure_count\": null,\n"
            "  \"session_force_cpu\": null\n"
            "}");
}

TEST(DiagnosticsExport, AnInvalidStatusFileIsCopiedButNotReported) {
  LocalZone local("UTC0");
  ExportFolder f;
  fs::create_directories(f.diagnostics());
  const std::string damaged = "{\"actual_backend\":\"cpu\",\"gpu_failure_count\":0}\xff";
  write_file(f.diagnostics() / "backend-runtime-status.json", damaged);
  auto path = f.exporter().export_diagnostics_bundle();
  ASSERT_TRUE(path) << path.error();
  auto entries = read_zip(*path);
  ASSERT_EQ(names(entries), (std::vector<std::string>{"summary.json", "backend-runtime-status.json"}));
  EXPECT_NE(entries[0].content.find("\"actual_backend\": null"), std::string::npos);
  EXPECT_NE(entries[0].content.find("\"selected_model\": \"Turbo\""), std::string::npos);
  EXPECT_EQ(entries[1].content, damaged);
}

TEST(DiagnosticsExport, AfterMidnightTheFileBeingWrittenIsExportedFirst) {
  LocalZone local("UTC0");
  ExportFolder f;
  fs::create_directories(f.logs());
  f.active_log = f.logs() / "app-2026-12-14.log";
  write_file(*f.active_log, "Transcription text: late\n");
  f.clock.set_system_now(utc("2026-12-15T00:10:00Z"));
  {
    auto path = f.exporter().export_diagnostics_bundle();
    ASSERT_TRUE(path) << path.error();
    auto entries = read_zip(*path);
    ASSERT_EQ(names(entries), (std::vector<std::string>{"summary.json", "app-2026-12-14.log"}));
    EXPECT_NE(entries[0].content.find("\"log_file_name\": \"app-2026-12-14.log\""), std::string::npos);
    EXPECT_EQ(entries[1].content, "Transcription text: [REDACTED_TRANSCRIPTION_TEXT]\n");
  }
  // A second process started after midnight writes today's file too.
  write_file(f.logs() / "app-2026-12-15.log", "today\n");
  auto path = f.exporter().export_diagnostics_bundle();
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(names(read_zip(*path)), (std::vector<std::string>{"summary.json", "app-2026-12-14.log", "app-2026-12-15.log"}));
}

TEST(DiagnosticsExport, NumbersCountEveryExportAndAFailureLeavesWhatWasWritten) {
  LocalZone local("UTC0");
  ExportFolder f;
  f.clock.set_system_now(utc("2026-12-14T03:04:05Z"));
  auto exporter = f.exporter();
  // Today's log is a folder: reading it fails after the summary went in.
  fs::create_directories(f.logs() / "app-2026-12-14.log");
  auto failed = exporter.export_diagnostics_bundle();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Is a directory (os error 21)");
  EXPECT_EQ(names(read_zip(f.diagnostics() / "report-20261214-030405-000-4242-0.zip")),
            std::vector<std::string>{"summary.json"});

  fs::remove(f.logs() / "app-2026-12-14.log");
  EXPECT_EQ(exporter.export_diagnostics_bundle(), (f.diagnostics() / "report-20261214-030405-000-4242-1.zip").string());
  f.clock.advance(std::chrono::milliseconds(42));
  EXPECT_EQ(exporter.export_diagnostics_bundle(), (f.diagnostics() / "report-20261214-030405-042-4242-2.zip").string());
}

TEST(DiagnosticsExport, FailuresCarryTheirDisplayText) {
  fixtures::ManualClock clock;
  auto no_settings = [] { return AppResult<settings::AppSettings>(settings::AppSettings{}); };
  DiagnosticsExporter broken({failing_data_dir("no home"), no_settings, clock, 1, std::nullopt});
  EXPECT_EQ(broken.export_diagnostics_bundle().error(), "Configuration error: no home");

  fixtures::TempDir temp("export");
  write_file(temp.path() / "diagnostics", "a file in the way");
  DiagnosticsExporter blocked({data_dir_at(temp.path()), no_settings, clock, 1, std::nullopt});
  EXPECT_EQ(blocked.export_diagnostics_bundle().error(), "Not a directory (os error 20)");
}

TEST(DiagnosticsExport, SettingsFromTheFileShowTheirVariantNames) {
  LocalZone local("UTC0");
  fixtures::TempDir temp("export");
  write_file(temp.path() / "settings.json",
             R"({"hardware_acceleration_mode":"cpu_only","selected_model":"turbo","logging_level":"debug","selected_language":"fr"})");
  os::sim::SimDesktop desktop;
  desktop.environment().set("MARVOLEN_APP_DATA_DIR", temp.path().string());
  fixtures::ManualClock clock;
  DiagnosticsExporter exporter(
      {[&] { return settings::app_data_dir(desktop.environment(), desktop.process(), desktop.file_trust()); },
       [&] { return settings::AppSettings::load(desktop.environment(), desktop.process(), desktop.file_trust()); },
       clock, 7, std::nullopt});
  auto path = exporter.export_diagnostics_bundle();
  ASSERT_TRUE(path) << path.error();
  const std::string summary = read_zip(*path).at(0).content;
  for (const char* member : {"\"hardware_acceleration_mode\": \"CpuOnly\"", "\"selected_model\": \"Turbo\"",
                             "\"selected_language\": \"fr\"", "\"logging_level\": \"Debug\""})
    EXPECT_NE(summary.find(member), std::string::npos) << member;
}

TEST(DiagnosticsExport, TheOlderCopyOfALogGoesInRedactedAfterIt) {
  LocalZone local("UTC0");
  ExportFolder f;
  f.clock.set_system_now(utc("2026-12-14T03:04:05Z"));
  fs::create_directories(f.logs());
  write_file(f.logs() / "app-2026-12-14.log", "[2026-12-14][03:00:00][logging][INFO] started again\n");
  write_file(f.logs() / "app-2026-12-14.log.old",
             "[2026-12-14][02:00:00][core::coordinator][DEBUG] Transcription text: meet me at noon\n"
             "[2026-12-14][02:00:01][core][ERROR] last line before the crash\n");
  auto path = f.exporter().export_diagnostics_bundle();
  ASSERT_TRUE(path) << path.error();
  auto entries = read_zip(*path);
  ASSERT_EQ(names(entries), (std::vector<std::string>{"summary.json", "app-2026-12-14.log", "app-2026-12-14.log.old"}));
  EXPECT_NE(entries[0].content.find("\"log_file_name\": \"app-2026-12-14.log\""), std::string::npos);
  EXPECT_EQ(entries[2].content,
            "[2026-12-14][02:00:00][core::coordinator][DEBUG] Transcription text: [REDACTED_TRANSCRIPTION_TEXT]\n"
            "[2026-12-14][02:00:01][core][ERROR] last line before the crash\n");
}

TEST(DiagnosticsExport, ALogOverSixtyFourMebibytesGoesInWholeAndRedacted) {
  LocalZone local("UTC0");
  ExportFolder f;
  f.clock.set_system_now(utc("2026-12-14T03:04:05Z"));
  fs::create_directories(f.logs());
  const std::string line = "[2026-12-14][03:00:00][core::coordinator][DEBUG] Transcription text: meet me at noon\n";
  const std::string redacted =
      "[2026-12-14][03:00:00][core::coordinator][DEBUG] Transcription text: [REDACTED_TRANSCRIPTION_TEXT]\n";
  const std::size_t lines = 65 * 1024 * 1024 / line.size() + 1;
  {
    std::string text;
    text.reserve(lines * line.size());
    for (std::size_t i = 0; i < lines; ++i) text += line;
    write_file(f.logs() / "app-2026-12-14.log", text);
  }
  auto path = f.exporter().export_diagnostics_bundle();
  ASSERT_TRUE(path) << path.error();
  auto entries = read_zip(*path);
  ASSERT_EQ(names(entries), (std::vector<std::string>{"summary.json", "app-2026-12-14.log"}));
  const std::string& content = entries[1].content;
  ASSERT_EQ(content.size(), lines * redacted.size());
  EXPECT_EQ(content.find("noon"), std::string::npos);
  EXPECT_EQ(content.substr(content.size() - redacted.size()), redacted);
}
