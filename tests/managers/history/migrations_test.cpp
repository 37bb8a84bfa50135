#include "migrations/migrations.h"

#include <gtest/gtest.h>

#include "history_test_db.h"
#include "log_capture.h"
#include "support/log.h"
#include "temp_dir.h"

using namespace velloran;
using namespace velloran::testing;

namespace {

const std::vector<std::string> kFinalColumns = {"id",       "text",  "timestamp",    "audio_file_path",
                                                "duration_ms", "language", "saved", "window_title",
                                                "process_name", "browser_url"};

// The schema as an older release left it.
void create_version_1(support::sqlite::Connection& db, const std::string& extra_column = "") {
  exec(db, "CREATE TABLE transcriptions (id INTEGER PRIMARY KEY AUTOINCREMENT, text TEXT NOT NULL, "
           "timestamp DATETIME DEFAULT CURRENT_TIMESTAMP, audio_file_path TEXT NOT NULL, "
           "duration_ms INTEGER NOT NULL, language TEXT" + extra_column + ");"
           "INSERT INTO transcriptions (text, audio_file_path, duration_ms) VALUES ('old row', '', 10);"
           "PRAGMA user_version = 1;");
}

}  // namespace

TEST(Migrations, NewFileReachesTheLatestSchema) {
  fixtures::TempDir dir;
  auto db = open_raw(dir.path() / "history.db");
  ASSERT_TRUE(migrations::apply_migrations(db));
  EXPECT_EQ(query_int(db, "PRAGMA user_version"), 3);
  EXPECT_EQ(column_names(db, "transcriptions"), kFinalColumns);
  auto mode = db.prepare("PRAGMA journal_mode").value();
  ASSERT_TRUE(mode.step().value());
  EXPECT_EQ(mode.column_text(0), "wal");
  for (const char* index : {"idx_transcriptions_timestamp", "idx_transcriptions_saved", "idx_transcriptions_process"})
    EXPECT_EQ(query_int(db, std::string("SELECT count(*) FROM sqlite_master WHERE type='index' AND name='") + index + "'"), 1);
}

TEST(Migrations, OlderVersionsMoveForwardKeepingRows) {
  for (int start : {1, 2}) {
    fixtures::TempDir dir;
    auto db = open_raw(dir.path() / "history.db");
    create_version_1(db);
    if (start == 2) exec(db, "ALTER TABLE transcriptions ADD COLUMN saved BOOLEAN NOT NULL DEFAULT 0; PRAGMA user_version = 2;");
    ASSERT_TRUE(migrations::apply_migrations(db)) << start;
    EXPECT_EQ(column_names(db, "transcriptions"), kFinalColumns);
    EXPECT_EQ(query_int(db, "SELECT count(*) FROM transcriptions WHERE saved = 0 AND window_title IS NULL "
                            "AND process_name IS NULL AND browser_url IS NULL"), 1);
  }
}

TEST(Migrations, LatestVersionRunsNoScriptButSetsPragmas) {
  fixtures::TempDir dir;
  auto db = open_raw(dir.path() / "history.db");
  ASSERT_TRUE(migrations::apply_migrations(db));
  exec(db, "DROP INDEX idx_transcriptions_saved");  // a script that ran again would bring it back
  fixtures::ScopedLogCapture capture;
  ASSERT_TRUE(migrations::apply_migrations(db));
  EXPECT_EQ(query_int(db, "SELECT count(*) FROM sqlite_master WHERE name='idx_transcriptions_saved'"), 0);
  EXPECT_EQ(capture->messages(log::Level::Info, "migrations"),
            (std::vector<std::string>{"Applying database migrations", "Database migrations applied successfully"}));
}

TEST(Migrations, NewerVersionIsRefusedUntouched) {
  fixtures::TempDir dir;
  auto db = open_raw(dir.path() / "history.db");
  exec(db, "PRAGMA user_version = 4");
  auto result = migrations::apply_migrations(db);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), AppError::Kind::Migration);
  EXPECT_TRUE(result.error().message().starts_with("Migration error: Failed to apply migrations: "));
  EXPECT_EQ(query_int(db, "SELECT count(*) FROM sqlite_master WHERE name='transcriptions'"), 0);
  EXPECT_EQ(query_int(db, "PRAGMA user_version"), 4);
}

TEST(Migrations, FailureRollsTheWholeRunBack) {
  fixtures::TempDir dir;
  auto db = open_raw(dir.path() / "history.db");
  create_version_1(db, ", window_title TEXT");  // makes migration 3 fail after 2 ran
  ASSERT_FALSE(migrations::apply_migrations(db));
  EXPECT_EQ(query_int(db, "PRAGMA user_version"), 1);
  auto columns = column_names(db, "transcriptions");
  EXPECT_EQ(std::count(columns.begin(), columns.end(), "saved"), 0);
}
