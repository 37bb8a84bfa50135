#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "log_capture.h"
#include "os/atomic_file.h"
#include "os/sim/sim_desktop.h"
#include "process_slots.h"
#include "settings/app_settings.h"
#include "settings/paths.h"
#include "settings/settings_file.h"
#include "settings/settings_file_lock.h"
#include "settings/settings_writer.h"
#include "support/log.h"
#include "temp_dir.h"
#include "whole_file_bytes.h"

using namespace velloran;
using namespace velloran::settings;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kSettingsLimit = 16 * 1024 * 1024;

void write_bytes(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class SettingsFile : public ::testing::Test {
 protected:
  SettingsFile() {
    fixtures::forget_data_folder();
    data = dir.path() / "data";
    file = data / "settings.json";
    desktop.environment().set(std::string(kAppDataDirVariable), data.string());
    fs::create_directories(data);
  }
  ~SettingsFile() override { fixtures::forget_data_folder(); }

  AppSettings load() {
    auto settings = AppSettings::load(desktop.environment(), desktop.process(), desktop.file_trust());
    EXPECT_TRUE(settings);
    return settings ? *settings : AppSettings{};
  }
  // The first load of a start, the one that replaces a file it cannot use.
  AppSettings load_at_start() {
    auto settings = load_settings_at_start(desktop.environment(), desktop.process(), desktop.file_trust());
    EXPECT_TRUE(settings);
    return settings ? settings->settings : AppSettings{};
  }
  AppResult<void> save(const AppSettings& settings) {
    return AppSettings::save(settings, desktop.environment(), desktop.process(), desktop.file_trust());
  }
  static std::string defaults_text() { return write_settings_json(AppSettings::default_settings(false), JsonLayout::Indented); }

  fixtures::TempDir dir{"settings-file"};
  fs::path data;
  fs::path file;
  os::sim::SimDesktop desktop;
};

}  // namespace

TEST_F(SettingsFile, MissingFileGivesTheDefaultsAndCreatesNothing) {
  fixtures::ScopedLogCapture capture;
  EXPECT_EQ(load(), AppSettings::default_settings(false));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(capture->messages(log::Level::Info, "marvolen::settings"),
            (std::vector<std::string>{
                fmt::format("[SETTINGS] Loading from path: \"{}\"", file.string()),
                "[SETTINGS] File not found, using defaults",
                "[SETTINGS] Final settings loaded: hotkey=RightCtrl, recording_mode=PushToTalk, auto_paste=true"}));
}

TEST_F(SettingsFile, UnparsableFilesAreKeptAsideAndReplacedByTheDefaults) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "EOF while parsing a value at line 1 column 1"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF", "EOF while parsing a value at line 1 column 1"},
      {" \n\t", "EOF while parsing a value at line 2 column 2"},
      {R"({"hotkey": "F9"} x)", "trailing characters at line 1 column 18"},
      {R"({"hotkey": "F9", "custom_words": ["my", "words"], "selected_model": "Large"})",
       "unknown variant `Large`, expected `small` or `turbo` at line 1 column 69"},
  };
  auto kept = data / "settings.json.corrupt";
  write_bytes(kept, "an older copy");
  desktop.environment().set("MARVOLEN_HOTKEY", "F12");
  for (const auto& [text, error] : cases) {
    write_bytes(file, text);
    fixtures::ScopedLogCapture capture;
    auto settings = load_at_start();
    auto expected = AppSettings::default_settings(false);
    expected.hotkey = "F12";  // the overrides reach the record, not the file
    EXPECT_EQ(settings, expected) << text;
    EXPECT_EQ(fixtures::file_text(file), defaults_text()) << text;
    EXPECT_EQ(fixtures::file_text(kept), text);
    EXPECT_TRUE(capture->contains(log::Level::Error, fmt::format("[SETTINGS] Parse error: {}, restoring defaults", error)))
        << text;
    EXPECT_TRUE(capture->contains(log::Level::Warn,
                                  fmt::format("[SETTINGS] Kept the unparsable settings file as \"{}\"", kept.string())));
  }
}

TEST_F(SettingsFile, UnparsableFileStaysWhenItCannotBeKeptAside) {
  fs::create_directories(data / "settings.json.corrupt" / "occupied");
  write_bytes(file, "{ my words");
  fixtures::ScopedLogCapture capture;
  EXPECT_EQ(load_at_start(), AppSettings::default_settings(false));
  EXPECT_EQ(fixtures::file_text(file), "{ my words");
  auto warnings = capture->messages(log::Level::Warn, "marvolen::settings");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("[SETTINGS] Could not keep the unparsable settings file as ")) << warnings[0];
}

TEST_F(SettingsFile, AnOversizedFileAtStartIsKeptAsideLikeAnUnparsableOne) {
  const std::string oversized(kSettingsLimit + 1, ' ');
  write_bytes(file, oversized);
  auto kept = data / "settings.json.corrupt";
  fixtures::ScopedLogCapture capture;
  EXPECT_EQ(load_at_start(), AppSettings::default_settings(false));
  EXPECT_TRUE(fixtures::file_text(file) == defaults_text());
  EXPECT_TRUE(fixtures::file_text(kept) == oversized);
  EXPECT_TRUE(capture->contains(log::Level::Warn,
                                fmt::format("[SETTINGS] Kept the oversized settings file as \"{}\"", kept.string())));
}

// Past the start the running program's record is the truth: a file broken meanwhile is refused,
// and left for the next start to deal with, so no caller saves the defaults over it.
TEST_F(SettingsFile, LaterLoadsRefuseAFileTheyCannotUseAndLeaveItAsItIs) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"hotkey": "F9"} x)", "trailing characters at line 1 column 18"},
      {"", "EOF while parsing a value at line 1 column 1"},
      {std::string(kSettingsLimit + 1, ' '),
       fmt::format("File too large: {} bytes where at most {} are read", kSettingsLimit + 1, kSettingsLimit)},
  };
  for (const auto& [bytes, reason] : cases) {
    SCOPED_TRACE(reason);
    write_bytes(file, bytes);
    auto loaded = AppSettings::load(desktop.environment(), desktop.process(), desktop.file_trust());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(),
              fmt::format("Settings error: Settings file \"{}\" could not be read: {}", file.string(), reason));
    EXPECT_TRUE(fixtures::file_text(file) == bytes);
    EXPECT_FALSE(fs::exists(data / "settings.json.corrupt"));
  }
}

TEST_F(SettingsFile, UnreadableFilesGiveTheDefaultsAndStayAsTheyAre) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{\"hotkey\": \"\xFF\"}", "stream did not contain valid UTF-8"},
      {std::string_view("\xFF\xFE{\0\"\0}\0", 8), "stream did not contain valid UTF-8"},  // UTF-16
  };
  for (const auto& [bytes, error] : cases) {
    write_bytes(file, bytes);
    fixtures::ScopedLogCapture capture;
    EXPECT_EQ(load(), AppSettings::default_settings(false));
    EXPECT_EQ(fixtures::file_text(file), bytes);
    EXPECT_TRUE(capture->contains(log::Level::Error, fmt::format("[SETTINGS] Failed to read file: {}, using defaults", error)));
  }
  fs::remove(file);
  fs::create_directory(file);
  fixtures::ScopedLogCapture capture;
  EXPECT_EQ(load(), AppSettings::default_settings(false));
  EXPECT_TRUE(capture->contains(log::Level::Error,
                                "[SETTINGS] Failed to read file: Is a directory (os error 21), using defaults"));
}

TEST_F(SettingsFile, ByteOrderMarksAreSkipped) {
  write_bytes(file, "\xEF\xBB\xBF\xEF\xBB\xBF{\"hotkey\": \"F9\"}\n");
  auto settings = load();
  EXPECT_EQ(settings.hotkey, "F9");
  EXPECT_FALSE(settings.mute_while_recording);  // a missing key
}

TEST_F(SettingsFile, FieldsThatBreakARuleTakeTheirDefaults) {
  struct Case {
    std::string_view text;
    std::string_view rule;
    void (*expect)(const AppSettings&);
  };
  const Case cases[] = {
      {R"({"hotkey": "   ", "lite_mode": true})", "Hotkey cannot be empty",
       [](const AppSettings& s) {
         EXPECT_EQ(s.hotkey, "RightCtrl");
         EXPECT_TRUE(s.lite_mode);
       }},
      {R"({"audio_feedback_volume": 1.5, "silence_gate_level": 40})", "Audio feedback volume must be between 0.0 and 1.0",
       [](const AppSettings& s) {
         EXPECT_EQ(s.audio_feedback_volume, 0.7f);
         EXPECT_EQ(s.silence_gate_level, 40.0f);
       }},
      {R"({"hotkey": "", "history_retention_days": 0, "overlay_position": {"custom": {"x": 1, "y": 99999}}})",
       "Hotkey cannot be empty",
       [](const AppSettings& s) {
         EXPECT_EQ(s.hotkey, "RightCtrl");
         EXPECT_EQ(s.history_retention_days, 30u);
         EXPECT_EQ(s.overlay_position, OverlayPosition{});
       }},
  };
  for (const auto& c : cases) {
    write_bytes(file, c.text);
    fixtures::ScopedLogCapture capture;
    c.expect(load());
    EXPECT_EQ(fixtures::file_text(file), c.text);  // not written back
    EXPECT_EQ(capture->messages(log::Level::Warn, "marvolen::settings"),
              std::vector<std::string>{fmt::format(
                  "[SETTINGS] Validation failed: Settings error: {}, using defaults for invalid fields", c.rule)});
  }
}

TEST_F(SettingsFile, EnvironmentOverrides) {
  write_bytes(file, R"({"auto_paste": false, "model_path": "file.bin", "hotkey": "F9"})");
  struct Case {
    std::vector<std::pair<const char*, std::string>> variables;
    bool auto_paste;
    std::optional<std::string> model_path;
    std::string hotkey;
  };
  const Case cases[] = {
      {{}, false, "file.bin", "F9"},
      {{{"MARVOLEN_AUTOPASTE", "True"}}, true, "file.bin", "F9"},
      {{{"MARVOLEN_AUTOPASTE", "1"}}, true, "file.bin", "F9"},
      {{{"MARVOLEN_AUTOPASTE", "on"}}, true, "file.bin", "F9"},
      {{{"MARVOLEN_AUTOPASTE", "Yes"}}, false, "file.bin", "F9"},
      {{{"MARVOLEN_AUTOPASTE", "ON"}}, false, "file.bin", "F9"},
      {{{"MARVOLEN_AUTOPASTE", "true "}}, false, "file.bin", "F9"},
      {{{"MARVOLEN_AUTOPASTE", ""}}, false, "file.bin", "F9"},
      {{{"WHISPER_MODEL", "w.bin"}, {"MARVOLEN_MODEL_PATH", "m.bin"}}, false, "w.bin", "F9"},
      {{{"WHISPER_MODEL", "\xFF"}, {"MARVOLEN_MODEL_PATH", "m.bin"}}, false, "m.bin", "F9"},
      {{{"MARVOLEN_HOTKEY", " Ctrl+Shift "}}, false, "file.bin", " Ctrl+Shift "},
      {{{"MARVOLEN_HOTKEY", ""}}, false, "file.bin", ""},  // not validated
  };
  for (const auto& c : cases) {
    os::sim::SimDesktop scoped;
    scoped.environment().set(std::string(kAppDataDirVariable), data.string());
    for (const auto& [name, value] : c.variables) scoped.environment().set(name, value);
    auto settings = AppSettings::load(scoped.environment(), scoped.process(), scoped.file_trust());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->auto_paste, c.auto_paste);
    EXPECT_EQ(settings->model_path, c.model_path);
    EXPECT_EQ(settings->hotkey, c.hotkey);
  }
  fixtures::ScopedLogCapture capture;
  desktop.environment().set("MARVOLEN_AUTOPASTE", "yes");
  desktop.environment().set("MARVOLEN_MODEL_PATH", "m.bin");
  load();
  EXPECT_TRUE(capture->contains(log::Level::Info, "[SETTINGS] Model path env override: m.bin"));
  EXPECT_TRUE(capture->contains(log::Level::Info, "[SETTINGS] Auto-paste env override: true"));
  EXPECT_EQ(fixtures::file_text(file), R"({"auto_paste": false, "model_path": "file.bin", "hotkey": "F9"})");
}

TEST_F(SettingsFile, SaveThenLoadIsByteStable) {
  AppSettings settings;
  settings.hotkey = "Ctrl+\"Q\"";
  settings.model_path = "C:\\Models\\m.bin";
  settings.custom_words = {"Velloran", "caf\u00e9", "tab\there"};
  settings.overlay_position = OverlayPosition::custom(-120, 40);
  settings.audio_feedback_volume = 0.3f;
  settings.recording_mode = RecordingMode::Toggle;
  ASSERT_TRUE(save(settings));
  auto first = fixtures::file_text(file);
  EXPECT_EQ(first, write_settings_json(settings, JsonLayout::Indented));
  EXPECT_EQ(first.find('\r'), std::string::npos);
  EXPECT_TRUE(first.ends_with("\n}"));
  auto loaded = load();
  EXPECT_EQ(loaded, settings);
  ASSERT_TRUE(save(loaded));
  EXPECT_EQ(fixtures::file_text(file), first);
  EXPECT_FALSE(fs::exists(data / "settings.json.tmp"));

  ASSERT_TRUE(save(AppSettings::default_settings(false)));
  EXPECT_EQ(load(), AppSettings::default_settings(false));
}

TEST_F(SettingsFile, InvalidRecordIsRefusedAndTheFileUntouched) {
  write_bytes(file, "previous");
  AppSettings settings;
  settings.history_retention_days = 366;
  auto saved = save(settings);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "Settings error: History retention days cannot exceed 365");
  EXPECT_EQ(fixtures::file_text(file), "previous");
}

TEST_F(SettingsFile, WriteFailureIsASettingsError) {
  write_bytes(dir.path() / "plain-file", "x");
  desktop.environment().set(std::string(kAppDataDirVariable), (dir.path() / "plain-file" / "data").string());
  fixtures::ScopedLogCapture capture;
  auto saved = save(AppSettings{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), AppError::Kind::SettingsError);
  EXPECT_EQ(saved.error().message(), "Settings error: Failed to write settings file: Not a directory (os error 20)");
  EXPECT_EQ(capture->messages(log::Level::Error, "marvolen::errors"),
            std::vector<std::string>{"Settings error: Failed to write settings file: Not a directory (os error 20)"});
}

TEST_F(SettingsFile, CrashBetweenWriteAndRenameLeavesTheOldFile) {
  AppSettings old_settings;
  old_settings.hotkey = "F9";
  ASSERT_TRUE(save(old_settings));
  auto old_bytes = fixtures::file_text(file);

  // The process dies after the new text is on the disk and before the rename.
  auto temporary = os::write_synced_temporary(file, "{\"hotkey\": \"F10\"", support::Links::Follow);
  ASSERT_TRUE(temporary);
  EXPECT_EQ(fixtures::file_text(file), old_bytes);
  EXPECT_EQ(load().hotkey, "F9");

  // The next save replaces the leftover and the file.
  AppSettings new_settings;
  new_settings.hotkey = "F11";
  ASSERT_TRUE(save(new_settings));
  EXPECT_EQ(load().hotkey, "F11");
  EXPECT_FALSE(fs::exists(*temporary));
}

TEST_F(SettingsFile, ALinkedFileStaysLinked) {
  auto real = dir.path() / "dotfiles" / "velloran.json";
  fs::create_directories(real.parent_path());
  write_bytes(real, "{}");
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(real, file);
  AppSettings settings;
  settings.hotkey = "F7";
  ASSERT_TRUE(save(settings));
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(fixtures::file_text(real), write_settings_json(settings, JsonLayout::Indented));
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SettingsFile, ConcurrentLoadsNeverSeeAHalfWrittenFile) {
  ASSERT_TRUE(save(AppSettings{}));
  fixtures::ScopedLogCapture capture(log::Level::Error);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        AppSettings settings;
        settings.custom_words.assign(static_cast<std::size_t>(50 * (t + 1)), "word");
        if (t % 2) {
          EXPECT_TRUE(save(settings));
        } else {
          EXPECT_TRUE(AppSettings::load(desktop.environment(), desktop.process(), desktop.file_trust()));
        }
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(capture->records().empty());
}

TEST_F(SettingsFile, OpenWritesTheDefaultsWhenMissingAndStartsTheEditor) {
  fixtures::ScopedLogCapture capture;
  ASSERT_TRUE(open_settings_file(desktop.environment(), desktop.process(), desktop.file_trust(), desktop.launcher()));
  EXPECT_EQ(fixtures::file_text(file), defaults_text());
  EXPECT_EQ(desktop.launcher().opened(), std::vector<fs::path>{file});
  EXPECT_EQ(capture->messages(log::Level::Info, "marvolen::settings::paths"),
            std::vector<std::string>{fmt::format("[SETTINGS] Opened settings file: \"{}\"", file.string())});

  write_bytes(file, "not even JSON");
  ASSERT_TRUE(open_settings_file(desktop.environment(), desktop.process(), desktop.file_trust(), desktop.launcher()));
  EXPECT_EQ(fixtures::file_text(file), "not even JSON");
  EXPECT_EQ(desktop.launcher().opened().size(), 2u);

  desktop.launcher().fail_with("No such file or directory (os error 2)");
  auto opened = open_settings_file(desktop.environment(), desktop.process(), desktop.file_trust(), desktop.launcher());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind(), AppError::Kind::Platform);
  EXPECT_EQ(opened.error().message(), "Platform error: Failed to open notepad: No such file or directory (os error 2)");
}

TEST_F(SettingsFile, OpenDoesNotStartTheEditorWhenTheDefaultsCannotBeSaved) {
  write_bytes(dir.path() / "plain-file", "x");
  desktop.environment().set(std::string(kAppDataDirVariable), (dir.path() / "plain-file" / "data").string());
  auto opened = open_settings_file(desktop.environment(), desktop.process(), desktop.file_trust(), desktop.launcher());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind(), AppError::Kind::SettingsError);
  EXPECT_TRUE(desktop.launcher().opened().empty());
}

#if defined(VELLORAN_CHECKS)
// The file's readers and writers are reached only under the lock; one reached without it aborts.
TEST(SettingsFileLockDeathTest, ReadingOrWritingWithoutTheLockAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(SettingsFileLock::require_held(), "without the settings file lock");
  {
    const SettingsFileLock lock;
    SettingsFileLock::require_held();
  }
  EXPECT_DEATH(SettingsFileLock::require_held(), "without the settings file lock");
}
#endif
