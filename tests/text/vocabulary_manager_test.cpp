#include "services/vocabulary_manager.h"

#include <gtest/gtest.h>

#include "log_capture.h"
#include "os/sim/sim_desktop.h"
#include "process_slots.h"
#include "settings/paths.h"
#include "support/log.h"
#include "temp_dir.h"

using namespace velloran;
using namespace velloran::services;
using settings::AppSettings;

namespace {

constexpr std::string_view kTarget = "services::vocabulary_manager";

AppSettings with_words(std::vector<std::string> words) {
  AppSettings settings;
  settings.custom_words = std::move(words);
  return settings;
}

AppResult<void> save_nothing(const AppSettings&) { return {}; }

// The manager's list, read back the way the commands read it: through a save.
std::vector<std::string> words_of(const VocabularyManager& manager) {
  AppSettings settings;
  EXPECT_TRUE(manager.save_to_settings(settings, save_nothing));
  return settings.custom_words;
}

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace

TEST(VocabularyManager, AddWordCleansAndChecks) {
  struct Case {
    std::string word;
    std::string stored;  // empty when rejected
    std::string error;
  };
  const std::string accented30 = repeated("\xc3\xa9", 30);  // 60 bytes, 30 characters
  const Case cases[] = {
      {"  GitHub  ", "GitHub", ""},
      {"\tnew \xc2\xa0  york\n", "new york", ""},
      {"don't", "dont", ""},
      {"rock & roll", "rock roll", ""},
      {"<b>bold</b>", "bbold/b", ""},
      {repeated("a", 50), repeated("a", 50), ""},
      {repeated("a", 49) + "'", repeated("a", 49), ""},
      {accented30, accented30, ""},
      {repeated("\xc3\xa9", 50), repeated("\xc3\xa9", 50), ""},
      {"  " + repeated("a", 50) + "  ", repeated("a", 50), ""},
      {"   ", "", "Settings error: Word cannot be empty"},
      {"", "", "Settings error: Word cannot be empty"},
      {"\xe3\x80\x80", "", "Settings error: Word cannot be empty"},  // ideographic space
      {repeated("a", 51), "", "Settings error: Word cannot exceed 50 characters"},
      {repeated("\xc3\xa9", 51), "", "Settings error: Word cannot exceed 50 characters"},
      // Forbidden characters count towards the limit.
      {repeated("a", 50) + "&", "", "Settings error: Word cannot exceed 50 characters"},
      {"\"<\"", "", "Settings error: Word contains only invalid characters"},
      {"\"&'<>", "", "Settings error: Word contains only invalid characters"},
      {"\" < \"", "", "Settings error: Word contains only invalid characters"},
  };
  for (const auto& c : cases) {
    VocabularyManager manager(AppSettings{});
    auto added = manager.add_word(c.word);
    if (c.error.empty()) {
      ASSERT_TRUE(added) << c.word << ": " << added.error().message();
      EXPECT_EQ(words_of(manager), std::vector<std::string>{c.stored}) << c.word;
    } else {
      ASSERT_FALSE(added) << c.word;
      EXPECT_EQ(added.error().kind(), AppError::Kind::SettingsError);
      EXPECT_EQ(added.error().message(), c.error) << c.word;
      EXPECT_TRUE(words_of(manager).empty()) << c.word;
    }
  }
}

TEST(VocabularyManager, DuplicatesAreExactMatchesOnly) {
  fixtures::ScopedLogCapture capture;
  VocabularyManager manager(with_words({"GitHub"}));
  EXPECT_EQ(capture->messages(log::Level::Info, kTarget),
            std::vector<std::string>{"[VOCABULARY] Initialized with 1 custom words"});
  ASSERT_TRUE(manager.add_word(" GitHub "));
  ASSERT_TRUE(manager.add_word("github"));
  ASSERT_TRUE(manager.add_word("github"));
  EXPECT_EQ(words_of(manager), (std::vector<std::string>{"GitHub", "github"}));
  EXPECT_EQ(capture->messages(log::Level::Debug, kTarget),
            (std::vector<std::string>{"[VOCABULARY] Word 'GitHub' already exists",
                                      "[VOCABULARY] Word 'github' already exists"}));
  EXPECT_TRUE(capture->contains(log::Level::Info, "[VOCABULARY] Added word: 'github'"));
}

TEST(VocabularyManager, RejectionLogsSettingsError) {
  fixtures::ScopedLogCapture capture;
  VocabularyManager manager(AppSettings{});
  ASSERT_FALSE(manager.add_word(" "));
  EXPECT_EQ(capture->messages(log::Level::Error, "marvolen::errors"),
            std::vector<std::string>{"Settings error: Word cannot be empty"});
}

TEST(VocabularyManager, RemoveWordTakesTheArgumentAsGiven) {
  fixtures::ScopedLogCapture capture;
  VocabularyManager manager(with_words({"alpha", "beta", "alpha", "Alpha"}));
  ASSERT_TRUE(manager.remove_word("alpha"));
  EXPECT_EQ(words_of(manager), (std::vector<std::string>{"beta", "Alpha"}));
  ASSERT_TRUE(manager.remove_word(" beta "));  // not trimmed, so nothing matches
  ASSERT_TRUE(manager.remove_word("missing"));
  EXPECT_EQ(words_of(manager), (std::vector<std::string>{"beta", "Alpha"}));
  EXPECT_TRUE(capture->contains(log::Level::Info, "[VOCABULARY] Removed word: 'missing'"));
}

TEST(VocabularyManager, CopiesShareOneList) {
  VocabularyManager manager(AppSettings{});
  VocabularyManager copy = manager;
  ASSERT_TRUE(copy.add_word("shared"));
  EXPECT_EQ(words_of(manager), std::vector<std::string>{"shared"});
}

TEST(VocabularyManager, SaveWritesTheListIntoTheRecord) {
  fixtures::ScopedLogCapture capture;
  VocabularyManager manager(with_words({"one"}));
  ASSERT_TRUE(manager.add_word("two"));
  AppSettings settings = with_words({"stale"});
  settings.hotkey = "F9";
  std::vector<std::string> saved_words;
  auto saved = manager.save_to_settings(settings, [&](const AppSettings& record) -> AppResult<void> {
    saved_words = record.custom_words;
    return {};
  });
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved_words, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(settings.custom_words, saved_words);
  EXPECT_EQ(settings.hotkey, "F9");
  EXPECT_TRUE(capture->contains(log::Level::Info, "[VOCABULARY] Saved 2 words to settings"));
}

TEST(VocabularyManager, FailedSaveReturnsItsErrorAndKeepsTheNewList) {
  fixtures::ScopedLogCapture capture;
  VocabularyManager manager(with_words({"one"}));
  ASSERT_TRUE(manager.add_word("two"));
  AppSettings settings;
  auto saved = manager.save_to_settings(settings, [](const AppSettings&) -> AppResult<void> {
    return std::unexpected(AppError::make(AppError::Kind::FileSystem, "disk full"));
  });
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), AppError::Kind::FileSystem);
  EXPECT_EQ(settings.custom_words, (std::vector<std::string>{"one", "two"}));
  EXPECT_FALSE(capture->contains(log::Level::Info, "[VOCABULARY] Saved 2 words to settings"));
  // Nothing was stored: the log says nothing was added, until a save takes the word.
  EXPECT_FALSE(capture->contains(log::Level::Info, "[VOCABULARY] Added word: 'two'"));
  ASSERT_TRUE(manager.save_to_settings(settings, save_nothing));
  EXPECT_TRUE(capture->contains(log::Level::Info, "[VOCABULARY] Added word: 'two'"));
}

namespace {

// The real settings file in a temporary application-data folder.
class VocabularySettingsFile : public ::testing::Test {
 protected:
  VocabularySettingsFile() {
    fixtures::forget_data_folder();
    desktop.environment().set(std::string(settings::kAppDataDirVariable), dir.path().string());
  }
  ~VocabularySettingsFile() override { fixtures::forget_data_folder(); }

  VocabularyManager::SettingsSaver saver() {
    return [this](const AppSettings& record) {
      return AppSettings::save(record, desktop.environment(), desktop.process(), desktop.file_trust());
    };
  }
  AppSettings load() {
    auto loaded = AppSettings::load(desktop.environment(), desktop.process(), desktop.file_trust());
    EXPECT_TRUE(loaded);
    return loaded ? *loaded : AppSettings{};
  }

  fixtures::TempDir dir{"vocabulary"};
  os::sim::SimDesktop desktop;
};

}  // namespace

TEST_F(VocabularySettingsFile, EditedListReachesTheFile) {
  AppSettings settings = load();
  VocabularyManager manager(settings);
  ASSERT_TRUE(manager.add_word("  caf\xc3\xa9   cr\xc3\xa8me "));
  ASSERT_TRUE(manager.add_word("GitHub"));
  ASSERT_TRUE(manager.remove_word("GitHub"));
  ASSERT_TRUE(manager.add_word("Velloran"));
  ASSERT_TRUE(manager.save_to_settings(settings, saver()));
  EXPECT_EQ(load().custom_words, (std::vector<std::string>{"caf\xc3\xa9 cr\xc3\xa8me", "Velloran"}));
}

TEST_F(VocabularySettingsFile, InvalidRecordIsNotSavedButCarriesTheList) {
  AppSettings settings = load();
  settings.hotkey = " ";
  VocabularyManager manager(settings);
  ASSERT_TRUE(manager.add_word("kept"));
  auto saved = manager.save_to_settings(settings, saver());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "Settings error: Hotkey cannot be empty");
  EXPECT_EQ(settings.custom_words, std::vector<std::string>{"kept"});
  EXPECT_TRUE(load().custom_words.empty());
}
