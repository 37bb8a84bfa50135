// A damaged history file is moved aside whole and a new database takes its place; nothing is
// ever written into the damaged one.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <random>

#include "managers/history/history_manager.h"
#include "support/clock.h"
#include "support/whole_file.h"
#include "temp_dir.h"
#include "whole_file_bytes.h"

namespace velloran::managers::history {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes_of(const fs::path& path) {
  return fixtures::read_whole_file(path, 1 << 26, support::Links::Refuse).value_or(std::vector<std::uint8_t>{});
}

std::string integrity(const fs::path& path) {
  sqlite3* db = nullptr;
  std::string answer = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      answer = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return answer;
}

enum class Damage { RandomBytesInTheMiddle, Truncated, BadHeader };

void damage(const fs::path& path, Damage kind) {
  auto bytes = bytes_of(path);
  ASSERT_GT(bytes.size(), 16u * 4096);
  switch (kind) {
    case Damage::RandomBytesInTheMiddle: {
      std::mt19937 random(7);
      for (std::size_t i = 0; i < 4096; ++i) bytes[bytes.size() / 2 + i] = static_cast<std::uint8_t>(random());
      break;
    }
    case Damage::Truncated:
      bytes.resize(bytes.size() / 2);
      break;
    case Damage::BadHeader:
      std::fill_n(bytes.begin(), 16, 'x');
      break;
  }
  ASSERT_TRUE(support::write_whole_file(path, bytes));
}

TEST(DamagedHistory, IsMovedAsideAndANewOneKeepsTheNextDictation) {
  for (Damage kind : {Damage::RandomBytesInTheMiddle, Damage::Truncated, Damage::BadHeader}) {
    SCOPED_TRACE(static_cast<int>(kind));
    fixtures::TempDir dir("damaged-history");
    const fs::path path = dir.path() / "history.db";
    {
      auto history = HistoryManager::create(path, support::SystemClock::instance());
      ASSERT_TRUE(history) << history.error().message();
      for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(history->add_transcription_with_context(std::string(1000, char('a' + i % 26)), "", 1000, "en",
                                                           std::nullopt, std::nullopt, std::nullopt));
    }
    damage(path, kind);
    const auto damaged = bytes_of(path);

    auto history = HistoryManager::with_event_bus(path, nullptr, support::SystemClock::instance());
    ASSERT_TRUE(history) << history.error().message();
    ASSERT_TRUE(history->add_transcription_with_context("kept", "", 1000, "en", std::nullopt, std::nullopt,
                                                        std::nullopt));
    auto rows = history->get_recent(10, 0);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().text, "kept");

    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().filename().string().starts_with("history.db.corrupt-")) aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u) << "the damaged file was not moved aside";
    EXPECT_EQ(bytes_of(aside.front()), damaged);
    EXPECT_EQ(integrity(path), "ok");
  }
}

}  // namespace
}  // namespace velloran::managers::history
