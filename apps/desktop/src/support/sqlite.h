#pragma once
// A thin owner of SQLite connections and statements; every failure comes back as SqliteError.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/expected.h"
#include "support/sqlite_error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velloran::support::sqlite {

class Statement {
 public:
  Statement(Statement&&) noexcept;
  Statement& operator=(Statement&&) noexcept;
  ~Statement();

  // Positions start at 1, as in "?1".
  Expected<void, SqliteError> bind_null(int index);
  Expected<void, SqliteError> bind(int index, std::int64_t value);
  Expected<void, SqliteError> bind(int index, std::string_view value);
  Expected<void, SqliteError> bind(int index, const std::optional<std::string>& value);

  // True while a row is available.
  Expected<bool, SqliteError> step();
  // Steps to the end; the number of rows the statement changed.
  Expected<int, SqliteError> execute();

  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
  int column_type(int index) const;
  std::string column_name(int index) const;
  std::int64_t column_int64(int index) const;
  std::string column_text(int index) const;

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  SqliteError error(int rc) const;
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

class Connection {
 public:
  static Expected<Connection, SqliteError> open(const std::filesystem::path& path, int flags);
  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  ~Connection();

  Expected<void, SqliteError> execute_batch(std::string_view sql);
  Expected<Statement, SqliteError> prepare(std::string_view sql);
  Expected<void, SqliteError> busy_timeout(int milliseconds);
  std::int64_t last_insert_rowid() const;
  sqlite3* handle() const { return db_; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

}  // namespace velloran::support::sqlite
