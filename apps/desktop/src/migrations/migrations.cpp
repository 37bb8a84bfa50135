#include "migrations/migrations.h"

#include <array>
#include <string_view>

#include "support/log.h"

namespace velloran::migrations {

namespace {

constexpr std::string_view kTarget = "migrations";

constexpr std::array<std::string_view, kLatestSchemaVersion> kScripts = {
    // 1: the initial schema
    R"sql(
CREATE TABLE IF NOT EXISTS transcriptions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    text TEXT NOT NULL,
    timestamp DATETIME DEFAULT CURRENT_TIMESTAMP,
    audio_file_path TEXT NOT NULL,
    duration_ms INTEGER NOT NULL,
    language TEXT
);
CREATE VIRTUAL TABLE IF NOT EXISTS transcriptions_fts USING fts5(
    text,
    content='transcriptions',
    content_rowid='id'
);
CREATE TRIGGER IF NOT EXISTS transcriptions_ai AFTER INSERT ON transcriptions BEGIN
    INSERT INTO transcriptions_fts(rowid, text) VALUES (new.id, new.text);
END;
CREATE TRIGGER IF NOT EXISTS transcriptions_ad AFTER DELETE ON transcriptions BEGIN
    INSERT INTO transcriptions_fts(transcriptions_fts, rowid, text) VALUES ('delete', old.id, old.text);
END;
CREATE TRIGGER IF NOT EXISTS transcriptions_au AFTER UPDATE ON transcriptions BEGIN
    INSERT INTO transcriptions_fts(transcriptions_fts, rowid, text) VALUES ('delete', old.id, old.text);
    INSERT INTO transcriptions_fts(rowid, text) VALUES (new.id, new.text);
END;
CREATE INDEX IF NOT EXISTS idx_transcriptions_timestamp ON transcriptions(timestamp DESC);
)sql",
    // 2: rows the user keeps
    R"sql(
ALTER TABLE transcriptions ADD COLUMN saved BOOLEAN NOT NULL DEFAULT 0;
CREATE INDEX IF NOT EXISTS idx_transcriptions_saved ON transcriptions(saved);
)sql",
    // 3: the context of each dictation
    R"sql(
ALTER TABLE transcriptions ADD COLUMN window_title TEXT;
ALTER TABLE transcriptions ADD COLUMN process_name TEXT;
ALTER TABLE transcriptions ADD COLUMN browser_url TEXT;
CREATE INDEX IF NOT EXISTS idx_transcriptions_process ON transcriptions(process_name);
)sql",
};

Expected<void, std::string> set_pragma(support::sqlite::Connection& db, std::string_view sql) {
  auto stmt = db.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error().message());
  if (auto done = stmt->execute(); !done) return std::unexpected(done.error().message());
  return {};
}

Expected<int, std::string> read_user_version(support::sqlite::Connection& db) {
  auto stmt = db.prepare("PRAGMA user_version");
  if (!stmt) return std::unexpected(stmt.error().message());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error().message());
  if (!*row) return std::unexpected(std::string("user_version returned no row"));
  return static_cast<int>(stmt->column_int64(0));
}

Expected<void, std::string> migrate(support::sqlite::Connection& db) {
  auto version = read_user_version(db);
  if (!version) return forward_error(version);
  if (*version == kLatestSchemaVersion) return {};
  if (*version > kLatestSchemaVersion || *version < 0)
    return std::unexpected(fmt::format("database version {} is newer than the latest known version {}", *version,
                                       kLatestSchemaVersion));

  if (auto begun = db.execute_batch("BEGIN DEFERRED"); !begun) return std::unexpected(begun.error().message());
  auto run = [&]() -> Expected<void, std::string> {
    for (int v = *version + 1; v <= kLatestSchemaVersion; ++v) {
      if (auto done = db.execute_batch(kScripts[v - 1]); !done)
        return std::unexpected(fmt::format("migration {}: {}", v, done.error().message()));
    }
    if (auto done = db.execute_batch(fmt::format("PRAGMA user_version = {}", kLatestSchemaVersion)); !done)
      return std::unexpected(done.error().message());
    if (auto done = db.execute_batch("COMMIT"); !done) return std::unexpected(done.error().message());
    return {};
  };
  auto result = run();
  if (!result) (void)db.execute_batch("ROLLBACK");
  return result;
}

}  // namespace

AppResult<void> apply_migrations(support::sqlite::Connection& connection) {
  log::info(kTarget, "Applying database migrations");
  log::debug(kTarget, "Configuring database for concurrency");
  if (auto done = set_pragma(connection, "PRAGMA journal_mode = WAL"); !done)
    return std::unexpected(AppError::make(AppError::Kind::Database, "Failed to set journal_mode=WAL: " + done.error()));
  if (auto done = set_pragma(connection, "PRAGMA synchronous = NORMAL"); !done)
    return std::unexpected(
        AppError::make(AppError::Kind::Database, "Failed to set synchronous=NORMAL: " + done.error()));
  log::debug(kTarget, "Database configured successfully");

  if (auto migrated = migrate(connection); !migrated)
    return std::unexpected(AppError::migration("Failed to apply migrations: " + migrated.error()));
  log::info(kTarget, "Database migrations applied successfully");
  return {};
}

}  // namespace velloran::migrations
