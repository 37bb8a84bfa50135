#pragma once
// The history database schema, moved forward to the latest version on every connection.

#include "errors.h"
#include "support/sqlite.h"

namespace velloran::migrations {

inline constexpr int kLatestSchemaVersion = 3;

// Sets WAL and synchronous=NORMAL, then runs the missing migrations in one transaction.
AppResult<void> apply_migrations(support::sqlite::Connection& connection);

}  // namespace velloran::migrations
