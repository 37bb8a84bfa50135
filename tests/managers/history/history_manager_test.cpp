#include "managers/history/history_manager.h"

#include <gtest/gtest.h>

#include "channel_access.h"
#include "history_manager_access.h"
#include "history_test_db.h"
#include "manual_clock.h"
#include "support/log.h"
#include "temp_dir.h"

using namespace velloran;
using namespace velloran::managers::history;
using namespace velloran::testing;
using namespace std::chrono;

namespace {

// 2026-03-01 12:00:00 UTC
const sys_seconds kNow = sys_days(2026y / March / 1) + hours(12);

class HistoryTest : public ::testing::Test {
 protected:
  fixtures::TempDir dir;
  std::filesystem::path path = dir.path() / "nested" / "history.db";
  fixtures::ManualClock clock{kNow};
  std::shared_ptr<bus::EventBus> bus = std::make_shared<bus::EventBus>(bus::new_event_channel());

  HistoryManager open() { return HistoryManager::with_event_bus(path, bus, clock).value(); }

  std::int64_t add(HistoryManager& h, const std::string& text) {
    return h.add_transcription_with_context(text, "/a/" + text + ".opus", 1200, "en", "Title", "app.exe", std::nullopt)
        .value();
  }

  // Stamps a row by hand, as the database's own clock would have.
  void stamp(std::int64_t id, const std::string& timestamp) {
    auto raw = open_raw(path);
    exec(raw, "UPDATE transcriptions SET timestamp = " + timestamp + " WHERE id = " + std::to_string(id));
  }

  int history_events() {
    int n = 0;
    auto receiver = bus->receiver()->lock().value();
    while (auto e = fixtures::ChannelAccess::try_recv(*receiver)) n += std::holds_alternative<bus::event::HistoryUpdated>(*e);
    return n;
  }
};

}  // namespace

TEST_F(HistoryTest, NewInstallationStoresAndListsNewestFirst) {
  auto h = open();
  EXPECT_EQ(add(h, "first"), 1);
  EXPECT_EQ(add(h, "second"), 2);  // same second: the higher id comes first
  auto rows = h.get_recent(50, 0).value();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].text, "second");
  EXPECT_EQ(rows[1].text, "first");
  EXPECT_EQ(rows[1].audio_file_path, "/a/first.opus");
  EXPECT_EQ(rows[1].duration_ms, 1200u);
  EXPECT_EQ(rows[1].language, "en");
  EXPECT_EQ(rows[1].process_name, "app.exe");
  EXPECT_EQ(rows[1].browser_url, std::nullopt);
  EXPECT_FALSE(rows[1].saved);
  EXPECT_EQ(history_events(), 2);
}

// File names are bytes; the row keeps text that SQLite and the pages can carry.
TEST_F(HistoryTest, AudioPathBytesThatAreNoTextBecomeReplacementCharacters) {
  auto h = open();
  ASSERT_TRUE(h.add_transcription_with_context("t", "/a/caf\xE9-\xFF.opus", 1, std::nullopt, std::nullopt, std::nullopt,
                                               std::nullopt));
  EXPECT_EQ(h.get_recent(1, 0).value().at(0).audio_file_path, "/a/caf\uFFFD-\uFFFD.opus");
}

TEST_F(HistoryTest, PagingByTimeThenId) {
  auto h = open();
  for (const char* t : {"a", "b", "c", "d"}) add(h, t);
  stamp(1, "'2026-02-01 00:00:00'");  // oldest although inserted first
  stamp(4, "'2026-01-01 00:00:00'");
  struct Case {
    std::size_t limit, offset;
    std::vector<std::string> texts;
  };
  const Case cases[] = {{2, 0, {"c", "b"}}, {2, 2, {"a", "d"}}, {0, 0, {}}, {10, 4, {}}, {SIZE_MAX, 3, {"d"}}};
  for (const auto& c : cases) {
    std::vector<std::string> texts;
    auto listed = h.get_recent(c.limit, c.offset).value();
    for (auto& r : listed) texts.push_back(r.text);
    EXPECT_EQ(texts, c.texts) << c.limit << "/" << c.offset;
  }
}

TEST_F(HistoryTest, ClearKeepsIdsGrowingAndAnnounces) {
  auto h = open();
  add(h, "a");
  add(h, "b");
  history_events();
  EXPECT_EQ(h.clear_all().value(), 2u);
  EXPECT_EQ(h.clear_all().value(), 0u);
  EXPECT_EQ(history_events(), 2);
  EXPECT_EQ(add(h, "c"), 3);

  auto quiet = HistoryManager::create(path, clock).value();  // the command side has no bus
  EXPECT_EQ(quiet.clear_all().value(), 1u);
  EXPECT_EQ(history_events(), 1);  // only the insert above
}

TEST_F(HistoryTest, RetentionDeletesStrictlyOlderUnsavedRows) {
  auto h = open();
  struct Row {
    const char* text;
    std::string timestamp;
    bool saved;
    bool kept;
  };
  const Row rows[] = {
      {"older by a second", "'2026-01-30 11:59:59'", false, false},
      {"exactly at the cutoff", "'2026-01-30 12:00:00'", false, true},
      {"29 days 23:59 before", "'2026-01-30 12:01:00'", false, true},
      {"saved and old", "'2020-01-01 00:00:00'", true, true},
      {"no time at all", "NULL", false, true},
  };
  for (const auto& r : rows) {
    auto id = add(h, r.text);
    stamp(id, r.timestamp);
    if (r.saved) {
      auto raw = open_raw(path);
      exec(raw, "UPDATE transcriptions SET saved = 1 WHERE id = " + std::to_string(id));
    }
  }
  ASSERT_TRUE(h.initialize([] { settings::AppSettings s; s.history_retention_days = 30; return s; }()));
  EXPECT_EQ(fixtures::HistoryManagerAccess::retention_policy(h), (RetentionPolicy{RetentionMode::keep_days(30), true}));
  EXPECT_EQ(h.cleanup_old_entries().value(), 1u);
  auto raw = open_raw(path);
  for (const auto& r : rows)
    EXPECT_EQ(query_int(raw, std::string("SELECT count(*) FROM transcriptions WHERE text = '") + r.text + "'"), r.kept)
        << r.text;
}

TEST_F(HistoryTest, CopiesShareTheConnectionButNotThePolicy) {
  auto h = open();
  auto copy = h;
  copy.set_retention_policy({RetentionMode::keep_days(1), true});
  EXPECT_EQ(fixtures::HistoryManagerAccess::retention_policy(h).mode.kind, RetentionMode::Kind::KeepAll);
  add(copy, "via copy");
  EXPECT_EQ(h.get_recent(10, 0).value().size(), 1u);
}

// A database whose folder is deleted while it is open would swallow every later row into the
// removed file: the next row starts a new database where the old one was, for every copy.
// The folder removed while the writer's connection is open; the next row goes into a new file,
// also when a page's own connection made that file again first.
TEST_F(HistoryTest, ARowAfterTheDatabaseWasRemovedGoesIntoANewOne) {
  for (const bool page_opened_it_first : {false, true}) {
    SCOPED_TRACE(page_opened_it_first ? "a page made the file again" : "nobody made it again");
    auto h = open();
    auto copy = h;
    add(h, "before");
    std::filesystem::remove_all(path.parent_path());
    if (page_opened_it_first) {
      ASSERT_TRUE(HistoryManager::create(path, clock).value().get_recent(10, 0));
    }
    add(copy, "after");
    ASSERT_TRUE(std::filesystem::exists(path));
    auto rows = HistoryManager::create(path, clock).value().get_recent(10, 0).value();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, "after");
    EXPECT_EQ(h.get_recent(10, 0).value().size(), 1u);
    std::filesystem::remove_all(path.parent_path());
  }
}

// Rows another tool wrote keep their other forms of time: a form SQLite reads gives its time in
// UTC, any other a row without one, and neither hides the rows beside it.
TEST_F(HistoryTest, RowsStampedInOtherFormsAreListedWithTheTimeTheyGive) {
  struct Row {
    std::string stored;  // as an SQL value
    std::optional<sys_seconds> listed;
  };
  const Row rows[] = {
      {"'2026-02-01 10:00:00'", sys_days(2026y / February / 1) + hours(10)},  // this program's own form
      {"'2026-12-17T13:00:00+00:00'", sys_days(2026y / December / 17) + hours(13)},
      {"'2026-12-17T15:30:00+02:00'", sys_days(2026y / December / 17) + hours(13) + minutes(30)},
      {"'2026-03-01T09:04:05.123Z'", sys_days(2026y / March / 1) + hours(9) + minutes(4) + seconds(5)},
      {"'2026-03-01 09:04'", sys_days(2026y / March / 1) + hours(9) + minutes(4)},
      {"'yesterday'", std::nullopt},
      {"NULL", std::nullopt},
      {"x'00ff'", std::nullopt},
  };
  auto h = open();
  for (std::size_t i = 0; i < std::size(rows); ++i) stamp(add(h, "row " + std::to_string(i)), rows[i].stored);
  auto listed = h.get_recent(50, 0);
  ASSERT_TRUE(listed) << listed.error().message();
  ASSERT_EQ(listed->size(), std::size(rows));
  for (const auto& record : *listed) {
    const auto& row = rows[std::stoul(record.text.substr(4))];
    EXPECT_EQ(record.timestamp, row.listed) << row.stored;
  }
}

// The retention pass goes by the time a row gives, never earlier, and keeps a row that gives none.
TEST_F(HistoryTest, RetentionReadsTheTimeOfRowsInOtherForms) {
  struct Row {
    std::string stored;
    bool kept;
  };
  // 30 days before kNow: 2026-01-30 12:00:00 UTC.
  const Row rows[] = {
      {"'2026-01-29T23:00:00-14:00'", true},  // 13:00 UTC on the 30th; as text it sorts before the cutoff
      {"'2026-01-29T10:00:00+00:00'", false},
      {"'2026-01-29 10:00:00.250'", false},
      {"'17/01/2026'", true},
      {"'2026-02-20T08:00:00Z'", true},
  };
  auto h = open();
  for (std::size_t i = 0; i < std::size(rows); ++i) stamp(add(h, "row " + std::to_string(i)), rows[i].stored);
  ASSERT_TRUE(h.initialize([] { settings::AppSettings s; s.history_retention_days = 30; return s; }()));
  EXPECT_EQ(h.cleanup_old_entries().value(), 2u);
  auto raw = open_raw(path);
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(query_int(raw, "SELECT count(*) FROM transcriptions WHERE text = 'row " + std::to_string(i) + "'"),
              rows[i].kept)
        << rows[i].stored;
}

TEST_F(HistoryTest, FullTextIndexFollowsInsertsDeletesAndClear) {
  auto h = open();
  ASSERT_TRUE(h.initialize([] { settings::AppSettings s; s.history_retention_days = 1; return s; }()));
  add(h, "alpha words");
  auto old = add(h, "beta words");
  stamp(old, "'2000-01-01 00:00:00'");
  add(h, "gamma");  // its cleanup removes beta
  auto raw = open_raw(path);
  auto matches = [&](const char* term) {
    return query_int(raw, std::string("SELECT count(*) FROM transcriptions_fts WHERE transcriptions_fts MATCH '") +
                              term + "'");
  };
  EXPECT_EQ(matches("words"), 1);
  EXPECT_EQ(matches("beta"), 0);
  exec(raw, "INSERT INTO transcriptions_fts(transcriptions_fts) VALUES('integrity-check')");
  h.clear_all().value();
  EXPECT_EQ(matches("alpha"), 0);
  exec(raw, "INSERT INTO transcriptions_fts(transcriptions_fts) VALUES('integrity-check')");
}

TEST_F(HistoryTest, OpeningANewerDatabaseFailsWithContext) {
  std::filesystem::create_directories(path.parent_path());
  {
    auto raw = open_raw(path);
    exec(raw, "PRAGMA user_version = 9");
  }
  auto opened = HistoryManager::create(path, clock);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind(), AppError::Kind::Migration);
  EXPECT_TRUE(opened.error().message().starts_with(
      "Migration error: applying database migrations: Failed to apply migrations: "));
}

TEST(RetentionCutoff, ClampsWhereTheCalendarEnds) {
  const auto now = sys_days(2026y / March / 1) + hours(12);
  EXPECT_EQ(retention_cutoff(now, 0), "2026-03-01 12:00:00");
  EXPECT_EQ(retention_cutoff(now, 30), "2026-01-30 12:00:00");
  EXPECT_EQ(retention_cutoff(now, 4'000'000'000u), "0000-01-01 00:00:00");
}

TEST(HistoryTimestamp, OnlyTheExactPatternParses) {
  EXPECT_TRUE(parse_history_timestamp("2024-02-29 23:59:59"));
  for (const char* bad : {"2023-02-29 00:00:00", "2024-01-01T00:00:00", "2024-01-01 00:00:00.5",
                          "2024-01-01 00:00:00Z", "2024-1-01 00:00:00", "2024-01-01 24:00:00", ""})
    EXPECT_FALSE(parse_history_timestamp(bad)) << bad;
}
