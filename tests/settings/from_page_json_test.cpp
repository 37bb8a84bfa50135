#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "expected_records.h"
#include "settings/app_settings.h"

using namespace velloran::settings;
using nlohmann::json;

namespace {

std::string page_error(std::string_view text) {
  auto settings = AppSettings::from_page_json(json::parse(text), false);
  return settings ? "ok" : settings.error();
}

AppSettings page_ok(const json& value) {
  auto settings = AppSettings::from_page_json(value, false);
  EXPECT_TRUE(settings) << value.dump() << ": " << settings.error();
  return settings ? *settings : AppSettings{};
}


}  // namespace

TEST(FromPageJson, Errors) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"null", "invalid type: null, expected struct AppSettings"},
      {"true", "invalid type: boolean `true`, expected struct AppSettings"},
      {"5", "invalid type: integer `5`, expected struct AppSettings"},
      {R"("{}")", R"(invalid type: string "{}", expected struct AppSettings)"},
      {R"({"post_process_enabled": true, "text_post_processing_enabled": true})",
       "duplicate field `text_post_processing_enabled`"},
      {R"({"history_retention_days": 30.0})", "invalid type: floating point `30.0`, expected u32"},
      {R"({"history_retention_days": 30.5})", "invalid type: floating point `30.5`, expected u32"},
      {R"({"history_retention_days": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"history_retention_days": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      // The first bad member in key order decides.
      {R"({"hotkey": 5, "audio_feedback": "x"})", R"(invalid type: string "x", expected a boolean)"},
      {R"({"custom_words": [1]})", "invalid type: integer `1`, expected a string"},
      {R"({"recording_mode": null})", "invalid type: null, expected a string representing recording mode or a boolean"},
      {R"({"paste_method": 3})", "invalid type: integer `3`, expected a string representing paste method"},
      {R"({"selected_model": 5})", "invalid type: integer `5`, expected string or map"},
      {R"({"selected_model": [1]})", "invalid type: sequence, expected string or map"},
      {R"({"selected_model": {}})", "invalid value: map, expected map with a single key"},
      {R"({"selected_model": {"small": null, "turbo": null}})", "invalid value: map, expected map with a single key"},
      {R"({"selected_model": {"turbo": 1}})", "invalid type: integer `1`, expected unit"},
      {R"({"selected_model": "Small"})", "unknown variant `Small`, expected `small` or `turbo`"},
      {R"({"overlay_position": "custom"})", "invalid type: unit variant, expected struct variant"},
      {R"({"overlay_position": {"custom": [3, 4]}})", "invalid type: sequence, expected struct variant"},
      {R"({"overlay_position": {"custom": {"x": 1}}})", "missing field `y`"},
      {R"({"overlay_position": {"custom": {"y": 1.5}}})", "invalid type: floating point `1.5`, expected i32"},
      {R"({"overlay_position": {"custom": {"x": -2147483649, "y": 0}}})",
       "invalid value: integer `-2147483649`, expected i32"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(page_error(text), expected) << text;

  auto too_long = json::array();
  for (int i = 0; i < 33; ++i) too_long.push_back(i == 0 ? json("F9") : json(nullptr));
  // The elements are read first: element two is a null recording mode.
  EXPECT_EQ(AppSettings::from_page_json(too_long, false).error(),
            "invalid type: null, expected a string representing recording mode or a boolean");
  auto full = json::array();
  auto ordered = nlohmann::ordered_json::parse(AppSettings::to_page_json(AppSettings{}));
  for (const auto& member : ordered) full.push_back(json::parse(member.dump()));
  full.push_back("extra");
  EXPECT_EQ(AppSettings::from_page_json(full, false).error(), "invalid length 33, expected fewer elements in array");
}

TEST(FromPageJson, MissingKeysUnknownMembersAndForms) {
  EXPECT_EQ(page_ok(json::object()), expected::missing_key_values());
  EXPECT_EQ(page_ok(json::array()), expected::missing_key_values());

  auto settings = page_ok(json::parse(R"({
    "Hotkey": 5, "theme": {"any": [null]}, "hotkey": "F9", "post_process_enabled": false,
    "audio_feedback_volume": 1, "silence_gate_level": 0.7, "overlay_position": {"custom": {"y": 7, "x": -5, "z": 1}},
    "recording_mode": "Toggle", "paste_method": "DirectInput", "selected_model": {"turbo": null},
    "history_retention_days": 0
  })"));
  auto expected = expected::missing_key_values();
  expected.hotkey = "F9";
  expected.text_post_processing_enabled = false;
  expected.audio_feedback_volume = 1.0f;
  expected.silence_gate_level = 0.7f;
  expected.overlay_position = OverlayPosition::custom(-5, 7);
  expected.recording_mode = RecordingMode::Toggle;
  expected.paste_method = PasteMethod::CtrlV;
  expected.selected_model = WhisperModel::Turbo;
  expected.history_retention_days = 0;  // left to validation
  EXPECT_EQ(settings, expected);

  auto by_position = page_ok(json::parse(R"(["F9", "toggle"])"));
  EXPECT_EQ(by_position.hotkey, "F9");
  EXPECT_EQ(by_position.recording_mode, RecordingMode::Toggle);
  EXPECT_FALSE(by_position.mute_while_recording);

  // A page record written by the page writer reads back equal.
  AppSettings record;
  record.custom_words = {"a", "b"};
  record.overlay_position = OverlayPosition::custom(-120, 40);
  record.model_path = "C:\\Models\\m.bin";
  EXPECT_EQ(page_ok(json::parse(AppSettings::to_page_json(record))), record);
}
