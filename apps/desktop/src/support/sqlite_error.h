#pragma once
// A failed SQLite call: the result code and the library's text.

#include <string>

struct sqlite3;

namespace velloran {

class SqliteError {
 public:
  SqliteError(int code, std::string text) : code_(code), text_(std::move(text)) {}
  // The library's own text for a result code, and the connection's message when it has one.
  static SqliteError from_code(int code, ::sqlite3* db = nullptr);
  int code() const { return code_; }
  const std::string& message() const { return text_; }

 private:
  int code_;
  std::string text_;
};

}  // namespace velloran
