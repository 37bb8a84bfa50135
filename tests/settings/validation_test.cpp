#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

#include "log_capture.h"
#include "settings/app_settings.h"
#include "settings/validation.h"
#include "support/log.h"
#include "temp_dir.h"

using namespace velloran;
using namespace velloran::settings;

TEST(AppSettingsDefaults, PortableModeSwitchesOffTheStartFlagsOnly) {
  auto normal = AppSettings::default_settings(false);
  EXPECT_EQ(normal, AppSettings{});
  auto portable = AppSettings::default_settings(true);
  EXPECT_FALSE(portable.autostart);
  EXPECT_FALSE(portable.start_hidden);
  EXPECT_FALSE(portable.check_updates);
  portable.autostart = portable.start_hidden = portable.check_updates = true;
  EXPECT_EQ(portable, normal);
  EXPECT_EQ(normal.audio_feedback_volume, 0.7f);
  EXPECT_EQ(normal.silence_gate_level, 28.0f);
}

namespace {
// A text of this many characters, half of them two bytes long.
std::string long_text(std::size_t characters) {
  std::string text;
  for (std::size_t i = 0; i < characters; ++i) text += i % 2 == 0 ? "\u00e9" : "e";
  return text;
}
}  // namespace

TEST(AppSettingsValidation, RulesWithTheirBoundaries) {
  using Change = std::function<void(AppSettings&)>;
  const std::string ok;
  const std::pair<Change, std::string> cases[] = {
      {[](AppSettings&) {}, ok},
      {[](AppSettings& s) { s.hotkey = ""; }, "Hotkey cannot be empty"},
      {[](AppSettings& s) { s.hotkey = " \t\r\n\v\f"; }, "Hotkey cannot be empty"},
      {[](AppSettings& s) { s.hotkey = "\u3000"; }, "Hotkey cannot be empty"},
      {[](AppSettings& s) { s.hotkey = " RightCtrl "; }, ok},
      {[](AppSettings& s) { s.audio_feedback_volume = 0.0f; }, ok},
      {[](AppSettings& s) { s.audio_feedback_volume = -0.0f; }, ok},
      {[](AppSettings& s) { s.audio_feedback_volume = 1.0f; }, ok},
      {[](AppSettings& s) { s.audio_feedback_volume = std::nextafter(1.0f, 2.0f); },
       "Audio feedback volume must be between 0.0 and 1.0"},
      {[](AppSettings& s) { s.audio_feedback_volume = -1e-30f; }, "Audio feedback volume must be between 0.0 and 1.0"},
      {[](AppSettings& s) { s.history_retention_days = 0; }, "History retention days must be at least 1"},
      {[](AppSettings& s) { s.history_retention_days = 1; }, ok},
      {[](AppSettings& s) { s.history_retention_days = 365; }, ok},
      {[](AppSettings& s) { s.history_retention_days = 366; }, "History retention days cannot exceed 365"},
      {[](AppSettings& s) { s.silence_gate_level = 0.0f; }, ok},
      {[](AppSettings& s) { s.silence_gate_level = 100.0f; }, ok},
      {[](AppSettings& s) { s.silence_gate_level = -0.5f; }, "Silence gate level must be between 0 and 100"},
      {[](AppSettings& s) { s.silence_gate_level = 100.5f; }, "Silence gate level must be between 0 and 100"},
      {[](AppSettings& s) { s.overlay_position = OverlayPosition::custom(10000, -10000); }, ok},
      {[](AppSettings& s) { s.overlay_position = OverlayPosition::custom(10001, 0); },
       "Overlay position coordinates are out of reasonable range"},
      {[](AppSettings& s) { s.overlay_position = OverlayPosition::custom(0, -10001); },
       "Overlay position coordinates are out of reasonable range"},
      {[](AppSettings& s) { s.overlay_position = OverlayPosition::custom(INT_MIN, 0); },
       "Overlay position coordinates are out of reasonable range"},
      // Coordinates of a fixed place are never looked at.
      {[](AppSettings& s) { s.overlay_position = {OverlayPosition::Kind::TopCenter, 99999, 99999}; }, ok},
      // Texts are bounded in characters, not bytes, far above any real value.
      {[](AppSettings& s) { s.hotkey = std::string(100, 'k'); }, ok},
      {[](AppSettings& s) { s.hotkey = std::string(101, 'k'); }, "Hotkey cannot exceed 100 characters"},
      {[](AppSettings& s) { s.selected_microphone = long_text(1024); }, ok},
      {[](AppSettings& s) { s.selected_microphone = long_text(1025); }, "Selected microphone cannot exceed 1024 characters"},
      {[](AppSettings& s) { s.selected_output_device = long_text(1025); },
       "Selected output device cannot exceed 1024 characters"},
      {[](AppSettings& s) { s.model_path = std::string(32768, 'p'); }, "Model path cannot exceed 32767 characters"},
      {[](AppSettings& s) { s.selected_language = "haitian creole"; }, ok},
      {[](AppSettings& s) { s.selected_language = std::string(33, 'l'); }, "Selected language cannot exceed 32 characters"},
      {[](AppSettings& s) { s.custom_words = std::vector<std::string>(1000, long_text(50)); }, ok},
      {[](AppSettings& s) { s.custom_words = std::vector<std::string>(1001, "w"); }, "Custom words cannot exceed 1000 words"},
      {[](AppSettings& s) { s.custom_words = {"w", std::string(51, 'w')}; }, "Custom word cannot exceed 50 characters"},
      // The first broken rule is the one reported.
      {[](AppSettings& s) {
         s.hotkey = std::string(101, 'k');
         s.history_retention_days = 0;
       },
       "History retention days must be at least 1"},
      {[](AppSettings& s) {
         s.hotkey = "";
         s.audio_feedback_volume = 2.0f;
       },
       "Hotkey cannot be empty"},
      {[](AppSettings& s) {
         s.history_retention_days = 0;
         s.silence_gate_level = 500;
       },
       "History retention days must be at least 1"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto settings = AppSettings::default_settings(false);
    cases[i].first(settings);
    auto before = settings;
    fixtures::ScopedLogCapture capture;
    auto result = AppSettings::validate(settings);
    EXPECT_EQ(settings, before) << i;
    if (cases[i].second.empty()) {
      EXPECT_TRUE(result) << i << ": " << result.error().message();
      EXPECT_TRUE(capture->records().empty()) << i;
    } else {
      ASSERT_FALSE(result) << i;
      EXPECT_EQ(result.error().kind(), AppError::Kind::SettingsError);
      EXPECT_EQ(result.error().detail(), cases[i].second) << i;
      EXPECT_EQ(capture->messages(log::Level::Error, "marvolen::errors"),
                std::vector<std::string>{"Settings error: " + cases[i].second});
    }
  }
}

TEST(AppSettingsValidation, MissingModelPathOnlyWarns) {
  fixtures::TempDir dir("model-path");
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::nullopt, false},
      {"", false},
      {dir.path().string(), false},
      {(dir.path() / "absent.bin").string(), true},
  };
  for (const auto& [path, warns] : cases) {
    auto settings = AppSettings::default_settings(false);
    settings.model_path = path;
    fixtures::ScopedLogCapture capture;
    EXPECT_TRUE(AppSettings::validate(settings));
    auto warnings = capture->messages(log::Level::Warn, "marvolen::settings");
    EXPECT_EQ(warnings, warns ? std::vector<std::string>{"[SETTINGS] Model path does not exist: " + *path}
                              : std::vector<std::string>{});
  }
  // An empty hotkey stops validation before the model path is looked at.
  auto settings = AppSettings::default_settings(false);
  settings.hotkey = "";
  settings.model_path = (dir.path() / "absent.bin").string();
  fixtures::ScopedLogCapture capture;
  EXPECT_FALSE(AppSettings::validate(settings));
  EXPECT_TRUE(capture->messages(log::Level::Warn).empty());
}

TEST(AppSettingsValidation, RepairTakesTheDefaultForEveryBrokenField) {
  auto defaults = AppSettings::default_settings(false);
  auto settings = defaults;
  settings.hotkey = "  ";
  settings.history_retention_days = 0;
  settings.silence_gate_level = -1;
  settings.audio_feedback_volume = 0.5f;
  settings.overlay_position = OverlayPosition::custom(0, 20000);
  settings.custom_words = {"kept"};
  repair_invalid_fields(settings, defaults);
  auto expected = defaults;
  expected.audio_feedback_volume = 0.5f;
  expected.custom_words = {"kept"};
  EXPECT_EQ(settings, expected);
}

// A loaded file loses only what is beyond a bound: over-long texts take their defaults, the
// vocabulary keeps every word that fits, up to its count.
TEST(AppSettingsValidation, RepairOfOverlongFieldsKeepsWhatFits) {
  auto defaults = AppSettings::default_settings(false);
  auto settings = defaults;
  settings.hotkey = std::string(200, 'k');
  settings.selected_microphone = std::string(5000, 'm');
  settings.selected_output_device = "Speakers";
  settings.model_path = std::string(40000, 'p');
  settings.selected_language = std::string(40, 'l');
  settings.custom_words = {"first", std::string(51, 'w'), "second"};
  for (int i = 0; i < 1200; ++i) settings.custom_words.push_back("w" + std::to_string(i));
  repair_invalid_fields(settings, defaults);

  auto expected = defaults;
  expected.selected_output_device = "Speakers";
  expected.custom_words = {"first", "second"};
  for (int i = 0; i < 998; ++i) expected.custom_words.push_back("w" + std::to_string(i));
  EXPECT_EQ(settings, expected);
  EXPECT_TRUE(AppSettings::validate(settings));
}
