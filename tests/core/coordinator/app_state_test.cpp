#include "core/coordinator/app_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "os/sim/sim_desktop.h"
#include "process_slots.h"
#include "settings/paths.h"
#include "temp_dir.h"

using namespace velloran;
using namespace velloran::core;
using namespace velloran::core::coordinator;
using settings::AppSettings;

namespace {

// Validation refuses an empty hotkey and saving fails on demand; both remember what they saw.
struct ScriptedStore {
  bool save_fails = false;
  std::vector<AppSettings> validated;
  std::vector<AppSettings> saved;

  SettingsStore store() {
    return {
        .validate =
            [this](const AppSettings& s) -> AppResult<void> {
          validated.push_back(s);
          if (s.hotkey.empty()) return std::unexpected(AppError::make(AppError::Kind::SettingsError, "Hotkey cannot be empty"));
          return {};
        },
        .save =
            [this](const AppSettings& s) -> AppResult<void> {
          saved.push_back(s);
          if (save_fails) return std::unexpected(AppError::make(AppError::Kind::SettingsError, "Failed to write settings file: disk full"));
          return {};
        },
    };
  }
};

AppSettings with_hotkey(std::string hotkey) {
  AppSettings s;
  s.hotkey = std::move(hotkey);
  return s;
}

}  // namespace

TEST(AppState, StartsWithTheGivenSettingsAndBothFlagsClear) {
  ScriptedStore files;
  AppState state(with_hotkey("F9"), files.store());
  EXPECT_EQ(state.get_settings().hotkey, "F9");
  EXPECT_FALSE(state.is_recording());
  EXPECT_FALSE(state.is_processing());
  {
    const PhaseWriting writing;
    state.set_recording(true);
  }
  EXPECT_TRUE(state.is_recording());
  EXPECT_FALSE(state.is_processing());
}

#if defined(VELLORAN_CHECKS)
TEST(AppStateDeathTest, APhaseWrittenBesideTransitionAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScriptedStore files;
  AppState state(with_hotkey("F9"), files.store());
  EXPECT_DEATH(state.set_recording(true), "the dictation phase is written beside transition");
  EXPECT_DEATH(state.set_processing(true), "the dictation phase is written beside transition");
}
#endif

TEST(AppState, GetSettingsHandsOutAnIndependentCopy) {
  ScriptedStore files;
  AppState state(with_hotkey("F9"), files.store());
  AppSettings copy = state.get_settings();
  copy.hotkey = "F10";
  copy.custom_words.push_back("Velloran");
  EXPECT_EQ(state.get_settings(), with_hotkey("F9"));
}

TEST(AppState, InvalidSettingsAreRefusedAndNothingChanges) {
  ScriptedStore files;
  AppState state(with_hotkey("F9"), files.store());
  auto updated = state.update_settings(with_hotkey(""));
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error().message(), "Settings error: Hotkey cannot be empty");
  EXPECT_EQ(state.get_settings().hotkey, "F9");
  EXPECT_TRUE(files.saved.empty()) << "the settings file must stay untouched";
}

TEST(AppState, AValidUpdateIsStoredThenSaved) {
  ScriptedStore files;
  AppState state(with_hotkey("F9"), files.store());
  AppSettings next = with_hotkey("Ctrl+Shift+Space");
  next.history_retention_days = 90;
  ASSERT_TRUE(state.update_settings(next));
  EXPECT_EQ(state.get_settings(), next);
  ASSERT_EQ(files.validated.size(), 1u);
  ASSERT_EQ(files.saved.size(), 1u);
  EXPECT_EQ(files.saved[0], next);
}

TEST(AppState, AFailedSaveIsReportedAndTheOldSettingsStayInForce) {
  ScriptedStore files;
  files.save_fails = true;
  AppState state(with_hotkey("F9"), files.store());
  auto updated = state.update_settings(with_hotkey("F10"));
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error().message(), "Settings error: Failed to write settings file: disk full");
  EXPECT_EQ(state.get_settings().hotkey, "F9");
}

TEST(AppState, ReadersAlwaysSeeAWholeRecordWhileUpdatesRun) {
  ScriptedStore files;
  AppState state(with_hotkey("A"), files.store());
  auto consistent = [](const AppSettings& s) {
    return (s.hotkey == "A" && s.custom_words.empty()) || (s.hotkey == "B" && s.custom_words.size() == 100);
  };
  AppSettings b = with_hotkey("B");
  b.custom_words.assign(100, "word");

  std::atomic<bool> done{false};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!done) ASSERT_TRUE(consistent(state.get_settings()));
    });
  }
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(state.update_settings(i % 2 ? with_hotkey("A") : b));
  done = true;
  for (auto& r : readers) r.join();
}

TEST(AppStateDeathTest, APoisonedSettingsLockEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScriptedStore files;
  AppState state(AppSettings{}, files.store());
  try {
    auto writer = state.settings()->write().value();
    throw std::runtime_error("failed while replacing the settings");
  } catch (const std::runtime_error&) {
  }
  EXPECT_DEATH(state.get_settings(), "Settings lock poisoned");
  EXPECT_DEATH((void)state.update_settings(AppSettings{}), "Settings lock poisoned");
}

// The default store on a simulated desktop: the real validation and settings.json.
class AppStateOnSettingsFile : public ::testing::Test {
 protected:
  AppStateOnSettingsFile() {
    fixtures::forget_data_folder();
    desktop.environment().set(std::string(settings::kAppDataDirVariable), data.string());
    std::filesystem::create_directories(data);
  }
  ~AppStateOnSettingsFile() override { fixtures::forget_data_folder(); }

  fixtures::TempDir dir{"app-state"};
  std::filesystem::path data = dir.path() / "data";
  std::filesystem::path file = data / "settings.json";
  os::sim::SimDesktop desktop;
};

TEST_F(AppStateOnSettingsFile, ValidSettingsReachTheFileAndInvalidOnesNeverDo) {
  AppState state(AppSettings::default_settings(false), SettingsStore::settings_file(desktop.facilities()));

  auto refused = state.update_settings(with_hotkey(""));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Settings error: Hotkey cannot be empty");
  EXPECT_FALSE(std::filesystem::exists(file));

  AppSettings next = AppSettings::default_settings(false);
  next.hotkey = "F9";
  next.custom_words = {"Velloran"};
  ASSERT_TRUE(state.update_settings(next));
  auto reloaded = AppSettings::load(desktop.environment(), desktop.process(), desktop.file_trust());
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(*reloaded, next);
}

TEST_F(AppStateOnSettingsFile, AnUnwritableFolderFailsTheSaveAndKeepsTheOldSettings) {
  // A plain file where the data folder should be makes every write fail.
  std::filesystem::remove(data);
  std::ofstream(data) << "not a folder";
  AppState state(AppSettings::default_settings(false), SettingsStore::settings_file(desktop.facilities()));
  auto updated = state.update_settings(with_hotkey("F9"));
  ASSERT_FALSE(updated);
  EXPECT_TRUE(updated.error().message().starts_with("Settings error: Failed to write settings file: "))
      << updated.error().message();
  EXPECT_EQ(state.get_settings(), AppSettings::default_settings(false));
}
