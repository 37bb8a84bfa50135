// A session's log as our code writes it, through the file sink, with device names holding quotes,
// a dictation over several lines and a second start from a folder outside the home: the
// diagnostics archive keeps none of those values.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "logging/diagnostics_export.h"
#include "logging/log_file_sink.h"
#include "logging_test_support.h"
#include "manual_clock.h"
#include "settings/app_settings.h"
#include "support/log_value.h"
#include "temp_dir.h"
#include "zip_entry.h"

using namespace velloran;
using namespace velloran::logging;
using namespace velloran::logging::testing;
namespace fs = std::filesystem;

namespace {

TEST(DiagnosticsPrivacy, NoPrivateValueOfTheSessionReachesTheArchive) {
  LocalZone local("UTC0");
  fixtures::TempDir temp("privacy");
  fixtures::ManualClock clock;
  clock.set_system_now(utc("2026-12-14T03:04:05Z"));
  fs::create_directories(temp.path() / "logs");
  auto sink = LogFileSink::open(temp.path() / "logs", "app-2026-12-14");
  ASSERT_TRUE(sink) << sink.error();

  const std::string microphone = "Kitchen\" AirPods Pro";
  const std::string speaker = "Alice Bedroom Speaker";
  const std::string folder = "/srv/alice/clients/acme-merger-2027";
  const std::string dictated = "Dear Anna,\nthe merger closes Friday";
  const std::string title = "Budget\n2027 draft";
  const auto at = utc("2026-12-14T03:00:00Z");
  auto write = [&](std::string target, std::string message) {
    (*sink)->write(log::Record{log::Level::Info, std::move(target), std::move(message), at});
  };
  write("commands::settings_commands",
        fmt::format("[COMMANDS] update_setting called: key=selected_microphone, value={}",
                    support::log_value(nlohmann::json(microphone).dump())));
  write("commands::settings_commands",
        fmt::format("[COMMANDS] update_setting called: key=selected_output_device, value={}",
                    support::log_value(nlohmann::json(speaker).dump())));
  // As an earlier version logged a word list sent to update_setting, which takes none.
  write("commands::settings_commands",
        fmt::format("[COMMANDS] update_setting called: key=custom_words, value={}",
                    support::log_value(nlohmann::json::array({"Wombatique", "Quokka\" fest"}).dump())));
  write("startup::window_policy", fmt::format("Secondary instance invocation received (argv_count={}, cwd={})", 1,
                                              support::log_value(folder)));
  write("core::coordinator", fmt::format("Transcription text: {}", support::log_value(dictated)));
  write("core::coordinator",
        fmt::format("Context captured: window='{}', process='{}'", support::log_value(title), support::log_value("calc")));
  (*sink)->flush();

  DiagnosticsExporter exporter({data_dir_at(temp.path()), [] { return AppResult<settings::AppSettings>(settings::AppSettings{}); },
                                clock, 1, std::nullopt});
  auto archive = exporter.export_diagnostics_bundle();
  ASSERT_TRUE(archive) << archive.error();
  const std::string log = fixtures::zip_entry(*archive, "app-2026-12-14.log");
  ASSERT_FALSE(log.empty());
  for (const std::string secret : {"Kitchen", "AirPods", "Alice", "Bedroom", "/srv", "acme", "Anna", "merger",
                                   "Friday", "Budget", "2027 draft", "calc", "Wombat", "Quokka", "fest"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
}

}  // namespace
