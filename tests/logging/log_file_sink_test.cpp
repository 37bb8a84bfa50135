#include "logging/log_file_sink.h"

#include <gtest/gtest.h>

#include <sstream>

#include "logging/log_commands.h"
#include "logging/log_target.h"
#include "logging_test_support.h"
#include "manual_clock.h"
#include "temp_dir.h"
#include "whole_file_bytes.h"

using namespace velloran;
using namespace velloran::logging;
using namespace velloran::logging::testing;
namespace fs = std::filesystem;

namespace {
log::Record record(log::Level level, std::string target, std::string message, const char* at) {
  return {level, std::move(target), std::move(message), utc(at)};
}
}  // namespace

TEST(LogLine, StampsAreUtcAndTheMessageComesLast) {
  LocalZone local("AEST-10");
  EXPECT_EQ(format_log_line(record(log::Level::Warn, "core::coordinator", "first\nsecond", "2026-12-14T15:04:05.678Z")),
            "[2026-12-14][15:04:05][core::coordinator][WARN] first\\nsecond\n");
  EXPECT_EQ(format_log_line(record(log::Level::Trace, "logging", "", "2026-01-02T03:04:05Z")),
            "[2026-01-02][03:04:05][logging][TRACE] \n");
}

TEST(LogLine, ControlCharactersInAMessageAreEscaped) {
  const struct {
    std::string message;
    std::string written;
  } cases[] = {
      {"title\r\nsecond line", "title\\r\\nsecond line"},
      {std::string("Ctrl+\0Space", 11), "Ctrl+\\x00Space"},
      {"a\tb\x1b[31m\x7f", "a\\tb\\x1b[31m\\x7f"},
      {"caf\xc3\xa9 C:\\Users", "caf\xc3\xa9 C:\\Users"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_log_line(record(log::Level::Info, "t", c.message, "2026-01-02T03:04:05Z")),
              "[2026-01-02][03:04:05][t][INFO] " + c.written + "\n");
}

TEST(LogFileSink, AppendsToTheDaysFile) {
  fixtures::TempDir temp("sink");
  write_file(temp.path() / "app-2026-12-14.log", "earlier line\n");
  auto sink = LogFileSink::open(temp.path(), "app-2026-12-14");
  ASSERT_TRUE(sink) << sink.error();
  EXPECT_EQ((*sink)->path(), temp.path() / "app-2026-12-14.log");
  (*sink)->write(record(log::Level::Info, "logging", "one", "2026-12-14T01:00:00Z"));
  (*sink)->write(record(log::Level::Error, "audio", "two", "2026-12-14T01:00:01Z"));
  EXPECT_EQ(fixtures::file_text(temp.path() / "app-2026-12-14.log"),
            "earlier line\n[2026-12-14][01:00:00][logging][INFO] one\n[2026-12-14][01:00:01][audio][ERROR] two\n");
}

TEST(LogFileSink, AFileOverTheLimitBecomesTheOneOlderCopyAndIsStartedAfresh) {
  for (const std::size_t size : {kLogFileSizeLimit, kLogFileSizeLimit + 1}) {
    SCOPED_TRACE(size);
    const bool rotated = size > kLogFileSizeLimit;
    fixtures::TempDir temp("sink");
    fs::path file = temp.path() / "app-2026-12-14.log";
    fs::path older = temp.path() / "app-2026-12-14.log.old";
    const std::string before = std::string(size - 6, 'a') + "crash\n";
    write_file(file, before);
    write_file(older, "the copy before\n");
    auto sink = LogFileSink::open(temp.path(), "app-2026-12-14");
    ASSERT_TRUE(sink) << sink.error();
    (*sink)->write(record(log::Level::Info, "logging", "after", "2026-12-14T01:00:00Z"));
    const std::string line = "[2026-12-14][01:00:00][logging][INFO] after\n";
    EXPECT_EQ(fixtures::file_text(file), rotated ? line : before + line);
    EXPECT_EQ(fixtures::file_text(older), rotated ? before : "the copy before\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 2);
  }
}

// The day's file removed while the program runs (with the data folder, or alone) or moved away:
// the next line makes the file again where it was, so the rest of the run is logged there.
TEST(LogFileSink, AFileGoneFromItsPlaceIsMadeAgain) {
  const struct {
    const char* name;
    void (*take_away)(const fs::path& data);
  } cases[] = {
      {"the data folder removed", [](const fs::path& data) { fs::remove_all(data); }},
      {"the file removed", [](const fs::path& data) { fs::remove(data / "logs" / "app-2026-12-14.log"); }},
      {"the file moved away",
       [](const fs::path& data) { fs::rename(data / "logs" / "app-2026-12-14.log", data / "kept.log"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::TempDir temp("sink");
    const fs::path data = temp.path() / "data";
    const fs::path file = data / "logs" / "app-2026-12-14.log";
    fs::create_directories(file.parent_path());
    auto sink = LogFileSink::open(file.parent_path(), "app-2026-12-14");
    ASSERT_TRUE(sink) << sink.error();
    (*sink)->write(record(log::Level::Info, "logging", "before", "2026-12-14T01:00:00Z"));
    c.take_away(data);
    (*sink)->write(record(log::Level::Info, "logging", "after", "2026-12-14T01:00:01Z"));
    (*sink)->write(record(log::Level::Info, "logging", "later", "2026-12-14T01:00:02Z"));
    EXPECT_EQ(fixtures::file_text(file),
              "[2026-12-14][01:00:01][logging][INFO] after\n[2026-12-14][01:00:02][logging][INFO] later\n");
    if (fs::exists(data / "kept.log")) {
      EXPECT_EQ(fixtures::file_text(data / "kept.log"), "[2026-12-14][01:00:00][logging][INFO] before\n");
    }
  }
}

TEST(LogTarget, TheFileChosenAtStartStaysPastMidnight) {
  LocalZone local("UTC0");
  fixtures::TempDir temp("target");
  fixtures::ManualClock clock(utc("2026-12-14T23:50:00Z"));
  LogFiles files(data_dir_at(temp.path()), clock);
  std::ostringstream errors;
  auto sink = choose_log_target(files, errors);
  EXPECT_EQ(errors.str(), "");
  const fs::path started = temp.path() / "logs" / "app-2026-12-14.log";
  ASSERT_EQ(sink->path(), started);

  clock.set_system_now(utc("2026-12-15T00:10:00Z"));
  sink->write(record(log::Level::Info, "logging", "after midnight", "2026-12-15T00:10:00Z"));
  EXPECT_EQ(fixtures::file_text(started), "[2026-12-15][00:10:00][logging][INFO] after midnight\n");
  EXPECT_EQ(get_log_file_path(files), (temp.path() / "logs" / "app-2026-12-15.log").string());
  EXPECT_FALSE(fs::exists(temp.path() / "logs" / "app-2026-12-15.log"));
}

TEST(LogTarget, FallsBackToStandardOutput) {
  fixtures::ManualClock clock;
  LogFiles files(failing_data_dir("no home"), clock);
  std::ostringstream errors;
  auto sink = choose_log_target(files, errors);
  EXPECT_EQ(errors.str(), "Failed to configure log file target: Configuration error: no home\n");
  EXPECT_FALSE(sink->path());
}
