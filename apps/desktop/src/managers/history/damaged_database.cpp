#include "managers/history/damaged_database.h"

#include <sqlite3.h>

#include <system_error>

#include "support/time_format.h"

namespace velloran::managers::history {

namespace {

bool damage_code(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::filesystem::path with_suffix(std::filesystem::path path, std::string_view suffix) {
  path += suffix;
  return path;
}

}  // namespace

Expected<void, DamageFinding> quick_check(support::sqlite::Connection& db) {
  auto stmt = db.prepare("PRAGMA quick_check(1)");
  if (!stmt) return std::unexpected(DamageFinding{stmt.error().message(), damage_code(stmt.error().code())});
  auto row = stmt->step();
  if (!row) return std::unexpected(DamageFinding{row.error().message(), damage_code(row.error().code())});
  if (!*row) return std::unexpected(DamageFinding{"the check gave no answer", false});
  std::string answer = stmt->column_text(0);
  if (answer == "ok") return {};
  return std::unexpected(DamageFinding{std::move(answer), true});
}

Expected<std::filesystem::path, std::string> move_aside(const std::filesystem::path& path,
                                                             std::chrono::system_clock::time_point now) {
  const auto aside = with_suffix(path, ".corrupt-" + support::format_utc(now, "%Y%m%d-%H%M%S"));
  std::error_code error;
  std::filesystem::rename(path, aside, error);
  if (error) return std::unexpected(error.message());
  // The log belongs to the damaged file: replayed into a new one it would damage that too.
  std::filesystem::rename(with_suffix(path, "-wal"), with_suffix(aside, "-wal"), error);
  std::filesystem::remove(with_suffix(path, "-shm"), error);
  return aside;
}

}  // namespace velloran::managers::history
