#include "logging/log_files.h"

#include <gtest/gtest.h>

#include <sstream>

#include "log_capture.h"
#include "logging/log_commands.h"
#include "logging_test_support.h"
#include "manual_clock.h"
#include "os/sim/sim_desktop.h"
#include "support/log.h"
#include "temp_dir.h"

using namespace velloran;
using namespace velloran::logging;
using namespace velloran::logging::testing;
namespace fs = std::filesystem;

namespace {

constexpr const char* kZones[] = {"UTC0", "AEST-10", "PST+8", "NPT-5:45"};

struct RetentionCase {
  const char* now;
  const char* name;
  bool deleted;
};

// The date in a name is midnight UTC of that day; it is old when strictly before now - 7 days.
const RetentionCase kRetention[] = {
    {"2026-12-14T03:00:00Z", "app-2026-12-07.log", true},
    {"2026-12-14T03:00:00Z", "app-2026-12-08.log", false},
    {"2026-12-14T00:00:00Z", "app-2026-12-07.log", false},
    {"2026-12-14T00:00:00Z", "app-2026-12-06.log", true},
    {"2026-12-14T00:00:00.001Z", "app-2026-12-07.log", true},
    {"2026-12-13T23:59:59.999999999Z", "app-2026-12-07.log", false},
    {"2026-12-14T03:00:00Z", "app-2026-12-14.log", false},
    {"2026-12-14T03:00:00Z", "app-2026-12-31.log", false},
    // Copies kept when an oversized file was started afresh age the same way.
    {"2026-12-14T03:00:00Z", "app-2026-12-01.log.old", true},
    {"2026-12-14T03:00:00Z", "app-2026-12-13.log.old", false},
    // Not daily log names, whatever their age.
    {"2026-12-14T03:00:00Z", "app-2026-02-30.log", false},
    {"2026-12-14T03:00:00Z", "APP-2020-01-01.log", false},
    {"2026-12-14T03:00:00Z", "app-2020-01-01.LOG", false},
    {"2026-12-14T03:00:00Z", "app-2020-01-01.txt", false},
    {"2026-12-14T03:00:00Z", "app-2020-01-01.log.bak", false},
    {"2026-12-14T03:00:00Z", "app-2020-01-01.old.log", false},
    {"2026-12-14T03:00:00Z", "app-2020-01-01.old", false},
    {"2026-12-14T03:00:00Z", "app-2020-01-01-x.log", false},
    {"2026-12-14T03:00:00Z", "app-.log", false},
    {"2026-12-14T03:00:00Z", "notes.log", false},
    {"2026-12-14T03:00:00Z", ".log", false},
    {"2026-12-14T03:00:00Z", "app-2020-01-01\xff.log", false},
};

struct LogsFolder {
  fixtures::TempDir temp{"logs"};
  fixtures::ManualClock clock;
  LogFiles files{data_dir_at(temp.path() / "data"), clock};
  fs::path logs() const { return temp.path() / "data" / "logs"; }
};

}  // namespace

TEST(LogRetention, DeletesExactlyTheOldDailyFilesInEveryZone) {
  for (const char* zone : kZones) {
    LocalZone local(zone);
    for (const auto& c : kRetention) {
      SCOPED_TRACE(std::string(zone) + " " + c.now + " " + c.name);
      LogsFolder folder;
      folder.clock.set_system_now(utc(c.now));
      fs::create_directories(folder.logs());
      write_file(folder.logs() / c.name, "x\n");
      fixtures::ScopedLogCapture capture;
      std::ostringstream errors;
      ASSERT_TRUE(folder.files.init_log_files(errors));
      EXPECT_EQ(fs::exists(folder.logs() / c.name), !c.deleted);
      EXPECT_EQ(capture->contains(log::Level::Info, "Deleted old log file: " + (folder.logs() / c.name).string()),
                c.deleted);
      EXPECT_EQ(errors.str(), "");
    }
  }
}

TEST(LogRetention, AFolderWithAnOldNameIsReportedAndTheRestStillCleaned) {
  LogsFolder folder;
  folder.clock.set_system_now(utc("2026-12-14T03:00:00Z"));
  fs::create_directories(folder.logs() / "app-2020-01-01.log");
  fs::create_directories(folder.logs() / "app-2020-01-02");
  for (const char* name : {"app-2020-01-03.log", "app-2020-01-04.log", "app-2026-12-14.log"})
    write_file(folder.logs() / name, "x");
  fixtures::ScopedLogCapture capture;
  std::ostringstream errors;
  ASSERT_TRUE(folder.files.init_log_files(errors));

  EXPECT_TRUE(fs::is_directory(folder.logs() / "app-2020-01-01.log"));
  EXPECT_TRUE(fs::is_directory(folder.logs() / "app-2020-01-02"));
  EXPECT_FALSE(fs::exists(folder.logs() / "app-2020-01-03.log"));
  EXPECT_FALSE(fs::exists(folder.logs() / "app-2020-01-04.log"));
  EXPECT_TRUE(fs::exists(folder.logs() / "app-2026-12-14.log"));
  auto failures = capture->messages(log::Level::Error, kLogTarget);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "Failed to delete old log file " + (folder.logs() / "app-2020-01-01.log").string() +
                             ": Is a directory (os error 21)");
}

TEST(LogRetention, MissingFolderIsCreatedAndTodaysPathStillLogged) {
  LocalZone local("UTC0");
  LogsFolder folder;
  folder.clock.set_system_now(utc("2026-12-14T03:00:00Z"));
  fixtures::ScopedLogCapture capture;
  std::ostringstream errors;
  ASSERT_TRUE(folder.files.init_log_files(errors));
  EXPECT_TRUE(fs::is_directory(folder.logs()));
  EXPECT_EQ(capture->messages(log::Level::Info, kLogTarget),
            std::vector<std::string>{"Logging to: " + (folder.logs() / "app-2026-12-14.log").string()});
  EXPECT_EQ(errors.str(), "");
}

TEST(LogRetention, FolderProblemsGoToStandardErrorAndStartGoesOn) {
  {
    // A file where the folder should be: it cannot be listed.
    LogsFolder folder;
    fs::create_directories(folder.temp.path() / "data");
    write_file(folder.logs(), "not a folder");
    fixtures::ScopedLogCapture capture;
    std::ostringstream errors;
    EXPECT_TRUE(folder.files.init_log_files(errors));
    EXPECT_EQ(errors.str(), "Failed to cleanup old logs: Not a directory (os error 20)\n");
    EXPECT_EQ(capture->messages(log::Level::Info, kLogTarget).size(), 1u);
  }
  {
    fixtures::ManualClock clock;
    LogFiles files(failing_data_dir("no home"), clock);
    std::ostringstream errors;
    auto result = files.init_log_files(errors);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Configuration error: no home");
    EXPECT_EQ(errors.str(), "Failed to cleanup old logs: Configuration error: no home\n");
  }
}

TEST(DailyLogPath, NamesTheLocalDate) {
  struct Case {
    const char* zone;
    const char* now;
    const char* stem;
  };
  const Case cases[] = {
      {"UTC0", "2026-12-14T03:00:00Z", "app-2026-12-14"},
      {"AEST-10", "2026-12-13T23:30:00Z", "app-2026-12-14"},
      {"PST+8", "2026-12-14T03:00:00Z", "app-2026-12-13"},
      {"PST+8", "2027-01-01T07:59:59Z", "app-2026-12-31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    LocalZone local(c.zone);
    LogsFolder folder;
    folder.clock.set_system_now(utc(c.now));
    EXPECT_EQ(folder.files.log_file_name(), c.stem);
    EXPECT_EQ(folder.files.daily_log_path(), folder.logs() / (std::string(c.stem) + ".log"));
    EXPECT_EQ(get_log_file_path(folder.files), (folder.logs() / (std::string(c.stem) + ".log")).string());
    EXPECT_FALSE(fs::exists(folder.logs() / (std::string(c.stem) + ".log")));
  }
}

TEST(DailyLogPath, PathTextReplacesInvalidBytes) {
  LocalZone local("UTC0");
  fixtures::TempDir temp("logs");
  fixtures::ManualClock clock(utc("2026-12-14T03:00:00Z"));
  LogFiles files(data_dir_at(temp.path() / "d\xffr"), clock);
  EXPECT_EQ(get_log_file_path(files), temp.path().string() + "/d\xEF\xBF\xBDr/logs/app-2026-12-14.log");
}

TEST(DailyLogPath, ErrorsCarryTheirDisplayText) {
  fixtures::ManualClock clock;
  LogFiles files(failing_data_dir("no home"), clock);
  EXPECT_EQ(files.logs_dir().error(), "Configuration error: no home");
  EXPECT_EQ(files.log_file_name().error(), "Configuration error: no home");
  EXPECT_EQ(get_log_file_path(files).error(), "Configuration error: no home");

  fixtures::TempDir temp("logs");
  write_file(temp.path() / "file", "");
  LogFiles blocked(data_dir_at(temp.path() / "file" / "data"), clock);
  EXPECT_EQ(blocked.logs_dir().error(), "Not a directory (os error 20)");
}

TEST(OpenLogDirectory, RecreatesTheFolderAndOpensIt) {
  LogsFolder folder;
  os::sim::SimLauncher launcher;
  ASSERT_TRUE(open_log_directory(folder.files, launcher));
  fs::remove_all(folder.logs());
  ASSERT_TRUE(open_log_directory(folder.files, launcher));
  EXPECT_TRUE(fs::is_directory(folder.logs()));
  EXPECT_EQ(launcher.opened(), (std::vector<fs::path>{folder.logs(), folder.logs()}));
  EXPECT_TRUE(launcher.launches().empty());

  launcher.fail_with("No such file or directory (os error 2)");
  EXPECT_EQ(open_log_directory(folder.files, launcher).error(), "No such file or directory (os error 2)");
  fixtures::ManualClock clock;
  LogFiles broken(failing_data_dir("no home"), clock);
  EXPECT_EQ(open_log_directory(broken, launcher).error(), "Configuration error: no home");
}
