#include "commands/content_commands.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "content_fixture.h"
#include "log_capture.h"
#include "logging/diagnostics_export.h"
#include "logging/log_file_sink.h"
#include "managers/history/history_manager.h"
#include "notifications.h"
#include "os/sim/sim_toast_notifier.h"
#include "support/sqlite.h"
#include "support/whole_file.h"
#include "whole_file_bytes.h"
#include "zip_entry.h"

namespace velloran::commands {
namespace {

using framework::Answer;
using framework::Json;

class HistoryCommandsTest : public ContentFixture {
 protected:
  std::filesystem::path db_path() const { return data_dir() / settings::kHistoryDbFileName; }

  // Rows 1..count; row n is stamped n minutes after 2026-01-01 00:00:00, so the newest is count.
  // Odd rows carry every optional field, even rows none.
  void add_rows(int count) {
    auto history = managers::history::HistoryManager::create(db_path(), clock_);
    ASSERT_TRUE(history.has_value());
    for (int n = 1; n <= count; ++n) {
      const bool full = n % 2 == 1;
      auto opt = [&](std::string text) { return full ? std::optional<std::string>(text) : std::nullopt; };
      ASSERT_TRUE(history->add_transcription_with_context("text " + std::to_string(n), "/a/" + std::to_string(n) + ".ogg",
                                                          1000 + n, opt("en"), opt("Window"), opt("editor.exe"),
                                                          opt("https://example.test/"))
                      .has_value());
    }
    run_sql("UPDATE transcriptions SET timestamp = datetime('2026-01-01 00:00:00', '+' || id || ' minutes')");
  }

  void run_sql(const std::string& sql) {
    auto db = support::sqlite::Connection::open(db_path(), SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(db.has_value());
    ASSERT_TRUE(db->execute_batch(sql).has_value());
  }

  static std::vector<std::int64_t> ids(const Answer& answer) {
    std::vector<std::int64_t> found;
    if (answer)
      for (const auto& entry : *answer) found.push_back(entry.at("id").get<std::int64_t>());
    return found;
  }

  static std::vector<std::int64_t> descending(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> values;
    for (auto id = from; id >= to; --id) values.push_back(id);
    return values;
  }
};

TEST_F(HistoryCommandsTest, WithoutArgumentsTheFiftyNewestComeNewestFirst) {
  add_rows(60);
  const Answer answer = call("get_history");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(ids(answer), descending(60, 11));

  // Every key is present, the optional ones as null when the row has none.
  const Json full = Json::parse(R"({"id":59,"text":"text 59","timestamp":"2026-01-01T00:59:00+00:00",
    "audio_file_path":"/a/59.ogg","duration_ms":1059,"language":"en","saved":false,"window_title":"Window",
    "process_name":"editor.exe","browser_url":"https://example.test/"})");
  const Json bare = Json::parse(R"({"id":60,"text":"text 60","timestamp":"2026-01-01T01:00:00+00:00",
    "audio_file_path":"/a/60.ogg","duration_ms":1060,"language":null,"saved":false,"window_title":null,
    "process_name":null,"browser_url":null})");
  EXPECT_EQ((*answer)[0], bare);
  EXPECT_EQ((*answer)[1], full);
}

TEST_F(HistoryCommandsTest, PagesByLimitAndOffset) {
  struct Case {
    Json args;
    std::vector<std::int64_t> ids;
  };
  add_rows(60);
  const std::vector<Case> cases = {
      {{{"limit", 1}, {"offset", 0}}, {60}},
      {{{"limit", 10}, {"offset", 55}}, descending(5, 1)},
      {{{"offset", 58}}, {2, 1}},
      {{{"limit", 3}}, {60, 59, 58}},
      {{{"limit", 5}, {"offset", 60}}, {}},
      {{{"limit", 5}, {"offset", 1000}}, {}},
      {{{"limit", 0}}, {}},
      {{{"limit", nullptr}, {"offset", nullptr}}, descending(60, 11)},
  };
  for (const auto& c : cases) {
    const Answer answer = call("get_history", c.args);
    ASSERT_TRUE(answer.has_value()) << c.args.dump() << ": " << answer.error();
    EXPECT_EQ(ids(answer), c.ids) << c.args.dump();
  }
}

TEST_F(HistoryCommandsTest, TheTrayReadsTheNewestEntryThroughTheSameBody) {
  add_rows(3);
  const Answer answer = get_history(1, 0, places_);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  ASSERT_EQ(answer->size(), 1u);
}

TEST_F(HistoryCommandsTest, ClearingReturnsTheCountAndTellsThePagesOnce) {
  add_rows(7);
  EXPECT_EQ(call("clear_history"), Answer(Json(7)));
  EXPECT_EQ(call("get_history"), Answer(Json::array()));
  EXPECT_EQ(emitted("history-updated").size(), 1u);

  EXPECT_EQ(call("clear_history"), Answer(Json(0)));
  const auto told = emitted("history-updated");
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1].payload, Json(nullptr));
  EXPECT_FALSE(told[1].target.has_value());

  // A failed emission does not fail the command.
  app_->fail("emit", "window gone");
  EXPECT_EQ(call("clear_history"), Answer(Json(0)));
}

// Rows another tool stamped in its own way: a time SQLite reads is given in UTC, any other as a
// blank time; the rows beside them are listed as ever.
TEST_F(HistoryCommandsTest, RowsStampedByAnotherToolAreListedWithTheirText) {
  add_rows(3);
  run_sql("UPDATE transcriptions SET timestamp = '2026-12-17T13:00:00+00:00' WHERE id = 2;"
          "UPDATE transcriptions SET timestamp = 'yesterday' WHERE id = 1");
  const Answer answer = call("get_history");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  ASSERT_EQ(answer->size(), 3u);
  std::map<std::int64_t, std::string> times;
  for (const auto& entry : *answer) times[entry.at("id").get<std::int64_t>()] = entry.at("timestamp").get<std::string>();
  EXPECT_EQ(times, (std::map<std::int64_t, std::string>{
                       {1, ""}, {2, "2026-12-17T13:00:00+00:00"}, {3, "2026-01-01T00:03:00+00:00"}}));
}

TEST_F(HistoryCommandsTest, AnUnopenableDatabaseIsReportedAsSuch) {
  std::filesystem::create_directories(db_path());
  for (const char* command : {"get_history", "clear_history"}) {
    const Answer answer = call(command);
    ASSERT_FALSE(answer.has_value()) << command;
    EXPECT_EQ(answer.error().rfind("Failed to initialize history manager: ", 0), 0u) << answer.error();
  }
  EXPECT_TRUE(emitted("history-updated").empty());
}

// The file damaged while the coordinator holds it open: the History page's commands move
// nothing (the coordinator would go on writing into the moved file and the page would list an
// empty new one), they tell the user, and only the next start moves the file aside, once.
TEST_F(HistoryCommandsTest, ADamageFoundByThePageMovesNothingAndIsTold) {
  auto toasts = std::make_shared<os::sim::SimToastNotifier>();
  notifications::set_toast_notifier(toasts);
  const auto inode = [](const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
  };
  const auto moved_aside = [&] {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(data_dir()))
      if (entry.path().filename().string().starts_with("history.db.corrupt-")) found.push_back(entry.path());
    return found;
  };
  {
    auto coordinators = managers::history::HistoryManager::with_event_bus(db_path(), nullptr, clock_);
    ASSERT_TRUE(coordinators) << coordinators.error().message();
    for (int n = 0; n < 200; ++n)
      ASSERT_TRUE(coordinators->add_transcription_with_context(std::string(1000, char('a' + n % 26)), "", 1000, "en",
                                                              std::nullopt, std::nullopt, std::nullopt));
    run_sql("PRAGMA wal_checkpoint(TRUNCATE)");
    // Every page after the first few overwritten: whatever reads the rows meets the damage.
    auto bytes = fixtures::read_whole_file(db_path(), 1 << 26, support::Links::Refuse);
    ASSERT_TRUE(bytes);
    ASSERT_GT(bytes->size(), 16u * 4096);
    std::fill(bytes->begin() + 4 * 4096, bytes->end(), std::uint8_t{0x5a});
    ASSERT_TRUE(support::write_whole_file(db_path(), *bytes));
    const auto inode_in_use = inode(db_path());

    for (const char* command : {"get_history", "clear_history"}) {
      SCOPED_TRACE(command);
      const Answer answer = call(command);
      EXPECT_FALSE(answer.has_value()) << "the damaged history answered as if whole";
    }
    EXPECT_EQ(inode(db_path()), inode_in_use) << "another file took the place of the coordinator's";
    EXPECT_TRUE(moved_aside().empty());
    const auto shown = toasts->shown();
    ASSERT_FALSE(shown.empty()) << "the user was not told";
    for (const auto& toast : shown) EXPECT_EQ(toast.message.rfind("History is damaged (", 0), 0u) << toast.message;
  }

  auto next_start = managers::history::HistoryManager::with_event_bus(db_path(), nullptr, clock_);
  ASSERT_TRUE(next_start) << next_start.error().message();
  EXPECT_TRUE(next_start->moved_aside());
  EXPECT_EQ(moved_aside().size(), 1u);
  notifications::set_toast_notifier(nullptr);
}

class CustomWordsTest : public ContentFixture {};

TEST_F(CustomWordsTest, EditsReachTheFileTheCoordinatorAndThePages) {
  struct Case {
    const char* command;
    Json args;
    std::vector<std::string> before;
    std::vector<std::string> after;
    const char* error;  // nullptr: success
  };
  using Words = std::vector<std::string>;
  const Case cases[] = {
      {"add_custom_word", {{"word", "  Kubernetes "}}, {}, {"Kubernetes"}, nullptr},
      {"add_custom_word", {{"word", "Kubernetes"}}, {"Kubernetes"}, {"Kubernetes"}, nullptr},
      {"add_custom_word", {{"word", "<b>"}}, {"a"}, {"a", "b"}, nullptr},
      {"add_custom_word", {{"word", "   "}}, {"a"}, {}, "Failed to add word: Settings error: Word cannot be empty"},
      {"add_custom_word", {{"word", "<>&"}}, {"a"}, {}, "Failed to add word: Settings error: Word contains only invalid characters"},
      {"add_custom_word", {{"word", std::string(51, 'w')}}, {"a"}, {}, "Failed to add word: Settings error: Word cannot exceed 50 characters"},
      {"remove_custom_word", {{"word", "b"}}, {"b", "a", "b"}, {"a"}, nullptr},
      {"remove_custom_word", {{"word", "c"}}, {"a"}, {"a"}, nullptr},
      {"remove_custom_word", {{"word", "A"}}, {"a"}, {"a"}, nullptr},
      {"update_custom_words", {{"words", Words{" x ", "x", ""}}}, {"a"}, {" x ", "x", ""}, nullptr},
      {"update_custom_words", {{"words", Json::array()}}, {"a", "b"}, {}, nullptr},
      // The list is bounded as the vocabulary bounds one word: by count and by each word's length.
      {"update_custom_words", {{"words", Words(1000, std::string(50, 'w'))}}, {"a"}, Words(1000, std::string(50, 'w')), nullptr},
      {"update_custom_words", {{"words", Words{"a", std::string(50, 'w') + " "}}}, {"a"}, {},
       "Failed to save settings: Settings error: Custom word cannot exceed 50 characters"},
      {"update_custom_words", {{"words", Words{std::string(2 << 20, 'w')}}}, {"a"}, {},
       "Failed to save settings: Settings error: Custom word cannot exceed 50 characters"},
      {"update_custom_words", {{"words", Words(1001, "w")}}, {"a"}, {},
       "Failed to save settings: Settings error: Custom words cannot exceed 1000 words"},
      {"add_custom_word", {{"word", "one more"}}, Words(1000, "w"), {},
       "Failed to save settings: Settings error: Custom words cannot exceed 1000 words"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump().substr(0, 120));
    settings::AppSettings record = coordinator_settings();
    record.custom_words = c.before;
    run_with(record);
    const auto coordinator_before = coordinator_settings();
    const auto changes_before = emitted("settings-changed").size();

    fixtures::ScopedLogCapture capture(log::Level::Trace);
    const Answer answer = call(c.command, c.args);
    for (const auto& logged : capture->records())
      EXPECT_LT(logged.message.size(), 16u * 1024) << "logged " << logged.message.substr(0, 80);
    const auto told = emitted("settings-changed");
    if (c.error != nullptr) {
      EXPECT_EQ(answer, Answer(std::unexpected(std::string(c.error))));
      // Nothing was stored, so the log says nothing was added or removed.
      for (const auto& logged : capture->records())
        EXPECT_FALSE(logged.message.starts_with("[VOCABULARY] Added word") ||
                     logged.message.starts_with("[VOCABULARY] Removed word"))
            << logged.message.substr(0, 80);
      EXPECT_EQ(file_settings().custom_words, c.before);
      EXPECT_EQ(coordinator_settings(), coordinator_before);
      EXPECT_EQ(told.size(), changes_before);
      continue;
    }
    EXPECT_EQ(answer, Answer(Json(nullptr)));
    EXPECT_EQ(file_settings().custom_words, c.after);
    EXPECT_EQ(coordinator_settings().custom_words, c.after);
    ASSERT_EQ(told.size(), changes_before + 1);
    EXPECT_EQ(told.back().payload.at("custom_words"), Json(c.after));
    EXPECT_EQ(call("get_custom_words"), Answer(Json(c.after)));
  }
}

// The record in force took the overrides when it was loaded; an edit writes them to the file.
TEST_F(CustomWordsTest, TheEditedFileCarriesTheEnvironmentOverrides) {
  settings::AppSettings record = file_settings();
  record.hotkey = "RightCtrl";
  store_settings(record);
  desktop_.environment().set("MARVOLEN_HOTKEY", "F9");
  run_with(file_settings());
  store_settings(record);

  ASSERT_EQ(call("add_custom_word", {{"word", "Velloran"}}), Answer(Json(nullptr)));
  std::ifstream file(data_dir() / settings::kSettingsFileName);
  const Json stored = Json::parse(file);
  EXPECT_EQ(stored.at("hotkey"), "F9");
  EXPECT_EQ(stored.at("custom_words"), Json::array({"Velloran"}));
  EXPECT_EQ(coordinator_settings().hotkey, "F9");
}

TEST_F(CustomWordsTest, AFailedAnnouncementIsReportedAfterTheChangeIsStored) {
  app_->fail("emit", "no window");
  EXPECT_EQ(call("update_custom_words", {{"words", {"a"}}}),
            Answer(std::unexpected(std::string("Failed to emit settings-changed event: no window"))));
  EXPECT_EQ(file_settings().custom_words, std::vector<std::string>{"a"});
  EXPECT_EQ(coordinator_settings().custom_words, std::vector<std::string>{"a"});
}

// The user's vocabulary is as private as the dictated text: the archive keeps none of it.
TEST_F(CustomWordsTest, TheDiagnosticsArchiveKeepsNoneOfTheWords) {
  const auto logs = data_dir() / "logs";
  std::filesystem::create_directories(logs);
  auto sink = logging::LogFileSink::open(logs, "words");
  ASSERT_TRUE(sink) << sink.error();
  {
    fixtures::ScopedLogCapture level(log::Level::Debug);
    log::add_sink(*sink);
    const std::pair<const char*, std::string> edits[] = {
        {"add_custom_word", "  Quokkafest  "},
        {"add_custom_word", "Quokkafest"},
        {"add_custom_word", "Zanzi<bar>"},
        {"add_custom_word", "Overlongword" + std::string(60, 'q')},
        {"remove_custom_word", "Quokkafest"},
        {"remove_custom_word", "Marmalade"},
        {"add_custom_word", "Yodel " + std::string(2000, 'y') + " Yonder"},
    };
    for (const auto& [command, word] : edits) (void)call(command, {{"word", word}});
    // update_setting takes no word list, but a page may send one all the same.
    (void)call("update_setting", {{"key", "custom_words"}, {"value", Json::array({"Wombatique"})}});
    log::remove_sink(*sink);
  }
  (*sink)->flush();

  logging::DiagnosticsExporter exporter({[this]() -> AppResult<std::filesystem::path> { return data_dir(); },
                                         [] { return AppResult<settings::AppSettings>(settings::AppSettings{}); },
                                         clock_, 1, (*sink)->path()});
  auto archive = exporter.export_diagnostics_bundle();
  ASSERT_TRUE(archive) << archive.error();
  const std::string log = fixtures::zip_entry(*archive, "words.log");
  ASSERT_NE(log.find("add_custom_word called"), std::string::npos) << log;
  ASSERT_NE(log.find("update_setting called"), std::string::npos) << log;
  for (const std::string word : {"Quokka", "Zanzi", "Overlong", "Marmalade", "Yodel", "yyyy", "Yonder", "Wombatique"})
    EXPECT_EQ(log.find(word), std::string::npos) << word << " in\n" << log;
}

}  // namespace
}  // namespace velloran::commands
