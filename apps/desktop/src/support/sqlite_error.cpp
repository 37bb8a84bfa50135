#include "support/sqlite_error.h"

#include <sqlite3.h>

#include <utility>

namespace velloran {

SqliteError SqliteError::from_code(int code, ::sqlite3* db) {
  std::string text = sqlite3_errstr(code);
  if (db && sqlite3_errcode(db) == code) {
    std::string detail = sqlite3_errmsg(db);
    if (detail != text) text = detail;
  }
  return SqliteError(code, std::move(text));
}

}  // namespace velloran
