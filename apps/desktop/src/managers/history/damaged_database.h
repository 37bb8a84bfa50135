#pragma once
// A history file that SQLite reads as damaged is never written on: it is moved aside (kept for
// the user, never deleted) so a new database can start in its place.

#include <chrono>
#include <filesystem>
#include <string>

#include "support/expected.h"
#include "support/sqlite.h"

namespace velloran::managers::history {

// SQLite's quick check of an open database: nothing when it passes, else the first finding
// (or the error that kept the check from running).
struct DamageFinding {
  std::string text;
  // The file is damaged or no database at all, rather than unreachable.
  bool damaged = false;
};
Expected<void, DamageFinding> quick_check(support::sqlite::Connection& db);

// Renames the file to "<name>.corrupt-<UTC time>" with its write-ahead log beside it; the
// shared-memory index goes. The new path of the file.
Expected<std::filesystem::path, std::string> move_aside(const std::filesystem::path& path,
                                                             std::chrono::system_clock::time_point now);

}  // namespace velloran::managers::history
