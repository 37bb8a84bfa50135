#pragma once
// Raw access to a history file beside the manager, for arranging rows and reading the schema.

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/sqlite.h"

namespace velloran::testing {

inline support::sqlite::Connection open_raw(const std::filesystem::path& path) {
  return support::sqlite::Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).value();
}

inline void exec(support::sqlite::Connection& db, const std::string& sql) { db.execute_batch(sql).value(); }

inline std::int64_t query_int(support::sqlite::Connection& db, const std::string& sql) {
  auto stmt = db.prepare(sql).value();
  EXPECT_TRUE(stmt.step().value()) << sql;
  return stmt.column_int64(0);
}

inline std::vector<std::string> column_names(support::sqlite::Connection& db, const std::string& table) {
  auto stmt = db.prepare("SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid").value();
  std::vector<std::string> names;
  while (stmt.step().value()) names.push_back(stmt.column_text(0));
  return names;
}

}  // namespace velloran::testing
