#include "managers/history/history_manager.h"

#include <sqlite3.h>

#include "managers/history/damaged_database.h"
#include "migrations/migrations.h"
#include "support/log.h"
#include "support/option_text.h"
#include "support/sqlite_error.h"
#include "support/utf8.h"
#include "support/whole_file.h"

namespace velloran::managers::history {

namespace {

constexpr std::string_view kTarget = "managers::history";
constexpr int kBusyTimeoutMs = 5000;

AppError db_error(std::string_view what, const std::string& detail) {
  return AppError::database(fmt::format("{}: {}", what, detail));
}

AppResult<support::sqlite::Connection> open_connection(const std::filesystem::path& path, const std::string& quoted) {
  auto opened = support::sqlite::Connection::open(
      path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  if (!opened)
    return std::unexpected(db_error(fmt::format("Failed to open database at {}", quoted), opened.error().message()));
  if (auto set = opened->busy_timeout(kBusyTimeoutMs); !set)
    return std::unexpected(db_error(fmt::format("Failed to open database at {}", quoted), set.error().message()));
  return std::move(*opened);
}

AppResult<void> create_parent_folder(const std::filesystem::path& path) {
  if (!path.has_parent_path()) return {};
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(db_error("Failed to create database directory", ec.message()));
  return {};
}

AppResult<void> prepare_connection(support::sqlite::Connection& db) {
  if (auto migrated = migrations::apply_migrations(db); !migrated)
    return std::unexpected(AppError::context(std::move(migrated).error(), "applying database migrations"));

  log::debug(kTarget, "Configuring database performance settings");
  if (auto set = db.execute_batch("PRAGMA cache_size = -2000"); !set)
    return std::unexpected(db_error("Failed to set cache size", set.error().message()));
  if (auto set = db.execute_batch("PRAGMA temp_store = MEMORY"); !set)
    return std::unexpected(db_error("Failed to set temp_store", set.error().message()));
  log::debug(kTarget, "Database performance settings configured");
  return {};
}

}  // namespace

std::string RetentionPolicy::debug_string() const {
  std::string mode_text =
      mode.kind == RetentionMode::Kind::KeepAll ? "KeepAll" : fmt::format("KeepDays({})", mode.days);
  return fmt::format("RetentionPolicy {{ mode: {}, preserve_saved: {} }}", mode_text, preserve_saved);
}

std::string retention_cutoff(std::chrono::system_clock::time_point now, std::uint32_t days) {
  using namespace std::chrono;
  const auto earliest = sys_days(year{0} / January / 1);
  auto now_s = floor<seconds>(now);
  auto span = seconds(static_cast<std::int64_t>(days) * 86400);
  auto cutoff = now_s - span < earliest ? sys_seconds(earliest) : now_s - span;
  return format_history_timestamp(cutoff);
}

AppResult<HistoryManager> HistoryManager::open(const std::filesystem::path& path,
                                               std::shared_ptr<const bus::EventBus> event_bus, support::Clock& clock,
                                               bool move_damaged_aside) {
  const std::string quoted = support::quoted_literal(path.string());
  log::info(kTarget, "Initializing HistoryManager with database: {}", quoted);

  if (auto folder = create_parent_folder(path); !folder) return forward_error(std::move(folder));

  auto opened = open_connection(path, quoted);
  if (!opened) return forward_error(std::move(opened));
  std::optional<std::filesystem::path> moved_aside;
  if (auto checked = move_damaged_aside ? quick_check(*opened) : Expected<void, DamageFinding>(); !checked) {
    if (!checked.error().damaged)
      return std::unexpected(db_error(fmt::format("Failed to open database at {}", quoted), checked.error().text));
    // Closed before the rename, so nothing of it is written after.
    { support::sqlite::Connection closing = std::move(*opened); }
    auto aside = move_aside(path, clock.system_now());
    if (!aside)
      return std::unexpected(db_error(fmt::format("Failed to move the damaged database at {} aside", quoted), aside.error()));
    log::warn(kTarget, "History database {} failed its check ({}); moved it to {} and started a new one", quoted,
              checked.error().text, support::quoted_literal(aside->string()));
    moved_aside = std::move(*aside);
    opened = open_connection(path, quoted);
    if (!opened) return forward_error(std::move(opened));
  }
  auto& db = *opened;
  if (auto prepared = prepare_connection(db); !prepared) return forward_error(std::move(prepared));

  log::info(kTarget, "HistoryManager initialized successfully");
  HistoryManager manager(std::make_shared<GuardedConnection>(std::move(db)),
                         std::move(event_bus), clock);
  manager.path_ = path;
  if (auto identity = support::file_identity(path)) *manager.file_id_ = *identity;
  manager.moved_aside_ = std::move(moved_aside);
  return manager;
}

AppResult<HistoryManager> HistoryManager::with_event_bus(const std::filesystem::path& path,
                                                         std::shared_ptr<const bus::EventBus> event_bus,
                                                         support::Clock& clock) {
  return open(path, std::move(event_bus), clock, true);
}

// A database file removed while the program runs (its folder deleted) would take every later
// row with it into the unlinked file: a new one is made in its place. A file that is there but is
// not the one held open (a page's own connection made it again first) is taken as well.
AppResult<void> HistoryManager::reopen_if_removed(support::sqlite::Connection& db) const {
  if (path_.empty()) return {};
  if (auto identity = support::file_identity(path_); identity && *identity == *file_id_) return {};
  const std::string quoted = support::quoted_literal(path_.string());
  log::warn(kTarget, "History database {} was removed while in use; starting a new one", quoted);
  if (auto folder = create_parent_folder(path_); !folder) return forward_error(std::move(folder));
  auto opened = open_connection(path_, quoted);
  if (!opened) return forward_error(std::move(opened));
  if (auto prepared = prepare_connection(*opened); !prepared) return forward_error(std::move(prepared));
  db = std::move(*opened);
  if (auto identity = support::file_identity(path_)) *file_id_ = *identity;
  return {};
}

AppResult<HistoryManager> HistoryManager::create(const std::filesystem::path& path, support::Clock& clock) {
  return open(path, nullptr, clock, false);
}

std::optional<std::string> HistoryManager::damage_found() const {
  auto guard = lock();
  if (!guard) return std::nullopt;
  auto checked = quick_check(**guard);
  if (checked || !checked.error().damaged) return std::nullopt;
  return std::move(checked.error().text);
}

AppResult<HistoryManager::GuardedConnection::Guard> HistoryManager::lock() const {
  auto guard = connection_->lock();
  if (!guard) return std::unexpected(db_error("Failed to lock database", std::string(guard.error().message())));
  return std::move(*guard);
}

AppResult<std::int64_t> HistoryManager::add_transcription_with_context(
    const std::string& text, const std::string& audio_file_path, std::uint64_t duration_ms,
    const std::optional<std::string>& language, const std::optional<std::string>& window_title,
    const std::optional<std::string>& process_name, const std::optional<std::string>& browser_url) {
  log::debug(kTarget, "Adding transcription record with context: {} chars, {} ms, process: {}", text.size(),
             duration_ms, support::log_value(support::option_text(process_name)));
  // The path comes from the file system as raw bytes; the row holds text.
  const std::string audio_path_text = support::lossy_utf8(audio_file_path);
  std::int64_t id;
  {
    auto guard = lock();
    if (!guard) return forward_error(guard);
    auto& db = **guard;
    if (auto reopened = reopen_if_removed(db); !reopened) return forward_error(std::move(reopened));
    auto insert = [&]() -> Expected<void, SqliteError> {
      auto stmt = db.prepare(
          "INSERT INTO transcriptions (text, audio_file_path, duration_ms, language, saved, window_title, "
          "process_name, browser_url)\nVALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
      if (!stmt) return forward_error(stmt);
      for (auto bound : {stmt->bind(1, std::string_view(text)), stmt->bind(2, std::string_view(audio_path_text)),
                         stmt->bind(3, static_cast<std::int64_t>(duration_ms)), stmt->bind(4, language),
                         stmt->bind(5, std::int64_t{0}), stmt->bind(6, window_title), stmt->bind(7, process_name),
                         stmt->bind(8, browser_url)})
        if (!bound) return forward_error(bound);
      if (auto done = stmt->execute(); !done) return forward_error(done);
      return {};
    };
    if (auto inserted = insert(); !inserted)
      return std::unexpected(db_error("Failed to insert transcription record with context", inserted.error().message()));
    id = db.last_insert_rowid();
    log::info(kTarget, "Added transcription record with context, ID: {}", id);
  }
  if (auto cleaned = cleanup_old_entries(); !cleaned)
    log::warn(kTarget, "Failed to cleanup old entries: {}", cleaned.error().message());
  emit_history_updated();
  return id;
}

AppResult<std::size_t> HistoryManager::cleanup_old_entries() {
  if (policy_.mode.kind == RetentionMode::Kind::KeepAll) return 0;
  log::debug(kTarget, "Cleaning up records older than {} days", policy_.mode.days);
  auto guard = lock();
  if (!guard) return forward_error(guard);
  auto& db = **guard;
  const std::string cutoff = retention_cutoff(clock_->system_now(), policy_.mode.days);
  auto remove = [&]() -> Expected<int, SqliteError> {
    // The stored text bounds the indexed range; the time SQLite reads from it decides, so a row
    // another tool stamped in another form goes no earlier than its time, and one whose time
    // cannot be read stays.
    auto stmt = db.prepare(
        "DELETE FROM transcriptions WHERE COALESCE(saved, 0) = 0 AND timestamp < ?1 AND datetime(timestamp) < ?1");
    if (!stmt) return forward_error(stmt);
    if (auto bound = stmt->bind(1, std::string_view(cutoff)); !bound) return forward_error(bound);
    return stmt->execute();
  };
  auto deleted = remove();
  if (!deleted) return std::unexpected(db_error("Failed to delete old transcriptions", deleted.error().message()));
  log::info(kTarget, "Cleaned up {} old records by time", *deleted);
  return static_cast<std::size_t>(*deleted);
}

AppResult<std::vector<TranscriptionRecord>> HistoryManager::get_recent(std::size_t limit, std::size_t offset) {
  log::debug(kTarget, "Getting {} recent transcriptions (offset: {})", limit, offset);
  auto guard = lock();
  if (!guard) return forward_error(guard);
  auto stmt = (**guard).prepare(
      // Rows another tool wrote may hold another form of time (a "T", a zone, a fraction): datetime()
      // gives each in this program's form, or NULL. The order stays the stored text's, which the
      // index gives.
      "SELECT id, text, datetime(timestamp) AS timestamp, audio_file_path, duration_ms, language,\n"
      "       COALESCE(saved, 0) as saved, window_title, process_name, browser_url\n"
      "FROM transcriptions\nORDER BY transcriptions.timestamp DESC, id DESC\nLIMIT ?1 OFFSET ?2");
  if (!stmt) return std::unexpected(db_error("Failed to prepare recent query", stmt.error().message()));
  // Values beyond the signed range mean "no limit" and "past the end" to SQLite alike.
  auto as_i64 = [](std::size_t v) {
    return v > static_cast<std::size_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(v);
  };
  for (auto bound : {stmt->bind(1, as_i64(limit)), stmt->bind(2, as_i64(offset))})
    if (!bound) return std::unexpected(db_error("Failed to execute recent query", bound.error().message()));

  std::vector<TranscriptionRecord> records;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(db_error("Failed to collect recent results", row.error().message()));
    if (!*row) break;
    auto record = map_transcription_row(*stmt);
    if (!record) return std::unexpected(db_error("Failed to collect recent results", record.error()));
    records.push_back(std::move(*record));
  }
  log::debug(kTarget, "Retrieved {} recent transcriptions", records.size());
  return records;
}

AppResult<std::size_t> HistoryManager::clear_all() {
  log::info(kTarget, "Clearing all transcription history records");
  std::size_t deleted;
  {
    auto guard = lock();
    if (!guard) return forward_error(guard);
    auto stmt = (**guard).prepare("DELETE FROM transcriptions");
    if (!stmt) return std::unexpected(db_error("Failed to clear history", stmt.error().message()));
    auto done = stmt->execute();
    if (!done) return std::unexpected(db_error("Failed to clear history", done.error().message()));
    deleted = static_cast<std::size_t>(*done);
    log::info(kTarget, "Cleared {} transcription records", deleted);
  }
  emit_history_updated();
  return deleted;
}

void HistoryManager::set_retention_policy(RetentionPolicy policy) {
  log::info(kTarget, "Setting retention policy: {}", policy.debug_string());
  policy_ = policy;
}

void HistoryManager::emit_history_updated() const {
  if (!event_bus_) return;
  if (auto sent = event_bus_->send_event(bus::event::HistoryUpdated{}); !sent)
    log::warn(kTarget, "Failed to emit history updated event: {}", sent.error().message());
}

AppResult<void> HistoryManager::initialize(const settings::AppSettings& settings) {
  log::info(kTarget, "Initializing HistoryManager");
  set_retention_policy({RetentionMode::keep_days(settings.history_retention_days), true});
  log::info(kTarget, "HistoryManager initialized with retention policy: {} days", settings.history_retention_days);
  return {};
}

AppResult<void> HistoryManager::start() {
  log::debug(kTarget, "HistoryManager start() called (no-op)");
  return {};
}

AppResult<void> HistoryManager::stop() {
  log::debug(kTarget, "HistoryManager stop() called (no-op)");
  return {};
}

AppResult<void> HistoryManager::update_config(const settings::AppSettings& settings) {
  log::info(kTarget, "HistoryManager updating configuration");
  set_retention_policy({RetentionMode::keep_days(settings.history_retention_days), true});
  log::info(kTarget, "HistoryManager updated retention policy: {} days", settings.history_retention_days);
  return {};
}

}  // namespace velloran::managers::history
