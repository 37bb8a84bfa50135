#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>

#include "expected_records.h"
#include "log_capture.h"
#include "settings/app_settings.h"
#include "support/log.h"

using namespace velloran;
using namespace velloran::settings;

namespace {

// The record, or the error text with its place.
std::string read_error(std::string_view text) {
  auto settings = AppSettings::from_json(text, false);
  return settings ? "ok" : settings.error().text();
}

AppSettings read_ok(std::string_view text, bool portable = false) {
  auto settings = AppSettings::from_json(text, portable);
  EXPECT_TRUE(settings) << text << ": " << settings.error().text();
  return settings ? *settings : AppSettings{};
}

}  // namespace

TEST(FromJson, ErrorsWithTheirPlaces) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      // The whole text.
      {"", "EOF while parsing a value at line 1 column 1"},
      {" \n ", "EOF while parsing a value at line 2 column 2"},
      {"null", "invalid type: null, expected struct AppSettings at line 1 column 1"},
      {"true", "invalid type: boolean `true`, expected struct AppSettings at line 1 column 1"},
      {" 5", "invalid type: integer `5`, expected struct AppSettings at line 1 column 2"},
      {R"("{}")", R"(invalid type: string "{}", expected struct AppSettings at line 1 column 1)"},
      {"x", "expected value at line 1 column 1"},
      {"nul", "EOF while parsing a value at line 1 column 4"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}{}", "trailing characters at line 1 column 3"},
      // Object syntax.
      {"{", "EOF while parsing an object at line 1 column 2"},
      {R"({"hotkey")", "EOF while parsing an object at line 1 column 10"},
      {R"({"hotkey":)", "EOF while parsing a value at line 1 column 11"},
      {R"({"hotkey": "a)", "EOF while parsing a string at line 1 column 14"},
      {R"({"hotkey": "a",})", "trailing comma at line 1 column 16"},
      {R"({"hotkey": "a",)", "EOF while parsing a value at line 1 column 16"},
      {R"({"hotkey" "a"})", "expected `:` at line 1 column 11"},
      {R"({"hotkey": "a" "b"})", "expected `,` or `}` at line 1 column 16"},
      {"{5: 1}", "key must be a string at line 1 column 2"},
      {R"({"hotkey": "a", 5: 1})", "key must be a string at line 1 column 17"},
      // Duplicates fail at the second key, before its value is read.
      {"{\"hotkey\": \"a\",\n \"hotkey\": \"a\"}", "duplicate field `hotkey` at line 2 column 2"},
      {R"({"hotkey": "a", "hotkey" 5})", "duplicate field `hotkey` at line 1 column 17"},
      {R"({"hotkey": 5, "hotkey": "a"})", "invalid type: integer `5`, expected a string at line 1 column 12"},
      {R"({"post_process_enabled": true, "text_post_processing_enabled": true})",
       "duplicate field `text_post_processing_enabled` at line 1 column 32"},
      {R"({"text_post_processing_method": "auto", "post_process_method": "auto"})",
       "duplicate field `text_post_processing_method` at line 1 column 41"},
      // Kinds of value.
      {R"({"hotkey": null})", "invalid type: null, expected a string at line 1 column 12"},
      {R"({"selected_microphone": 1})", "invalid type: integer `1`, expected a string at line 1 column 25"},
      {R"({"auto_paste": "yes"})", R"(invalid type: string "yes", expected a boolean at line 1 column 16)"},
      {R"({"auto_paste": tru})", "expected ident at line 1 column 19"},
      {R"({"audio_feedback_volume": "1"})", R"(invalid type: string "1", expected f32 at line 1 column 27)"},
      {R"({"audio_feedback_volume": 1e400})", "number out of range at line 1 column 27"},
      {R"({"history_retention_days": 30.0})",
       "invalid type: floating point `30.0`, expected u32 at line 1 column 28"},
      {R"({"history_retention_days": 3e1})", "invalid type: floating point `30.0`, expected u32 at line 1 column 28"},
      {R"({"history_retention_days": 30.5})",
       "invalid type: floating point `30.5`, expected u32 at line 1 column 28"},
      {R"({"history_retention_days": -0})", "invalid type: floating point `-0.0`, expected u32 at line 1 column 28"},
      {R"({"history_retention_days": 18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u32 at line 1 column 28"},
      {R"({"history_retention_days": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 28"},
      {R"({"history_retention_days": 4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 28"},
      {R"({"custom_words": null})", "invalid type: null, expected a sequence at line 1 column 18"},
      {R"({"custom_words": ["a", 1]})", "invalid type: integer `1`, expected a string at line 1 column 24"},
      {R"({"custom_words": ["a",]})", "trailing comma at line 1 column 23"},
      {R"({"custom_words": ["a" "b"]})", "expected `,` or `]` at line 1 column 23"},
      {R"({"custom_words": [)", "EOF while parsing a list at line 1 column 19"},
      // Enumerations.
      {R"({"recording_mode": 1})",
       "invalid type: integer `1`, expected a string representing recording mode or a boolean at line 1 column 20"},
      {R"({"recording_mode": [1})",
       "invalid type: sequence, expected a string representing recording mode or a boolean at line 1 column 20"},
      {R"({"recording_mode": "hold"})",
       "unknown variant `hold`, expected `push_to_talk` or `toggle` at line 1 column 20"},
      {R"({"paste_method": 3})", "invalid type: integer `3`, expected a string representing paste method at line 1 column 18"},
      {R"({"paste_method": null})", "invalid type: null, expected a string representing paste method at line 1 column 18"},
      {R"({"post_process_method": false})",
       "invalid type: boolean `false`, expected a string representing text post-processing method at line 1 column 25"},
      {R"({"selected_model": "Small"})", "unknown variant `Small`, expected `small` or `turbo` at line 1 column 20"},
      {R"({"selected_model": {"Turbo": null}})",
       "unknown variant `Turbo`, expected `small` or `turbo` at line 1 column 21"},
      {R"({"selected_model": {"turbo": 1}})", "invalid type: integer `1`, expected unit at line 1 column 30"},
      {R"({"selected_model": {"small": null, "turbo": null}})", "expected value at line 1 column 34"},
      {R"({"selected_model": {}})", "expected value at line 1 column 21"},
      {R"({"selected_model": null})", "expected value at line 1 column 20"},
      {R"({"selected_model": 5})", "expected value at line 1 column 20"},
      {R"({"logging_level": "INFO"})",
       "unknown variant `INFO`, expected one of `error`, `warn`, `info`, `debug` at line 1 column 19"},
      {R"({"overlay_position": "custom"})",
       "invalid type: unit variant, expected struct variant at line 1 column 22"},
      {R"({"overlay_position": {"custom": {"x": 1}}})", "missing field `y` at line 1 column 40"},
      {R"({"overlay_position": {"custom": {}}})", "missing field `x` at line 1 column 34"},
      {R"({"overlay_position": {"custom": {"x": 1, "x": 2, "y": 3}}})", "duplicate field `x` at line 1 column 42"},
      {R"({"overlay_position": {"custom": {"x": 1.0, "y": 2}}})",
       "invalid type: floating point `1.0`, expected i32 at line 1 column 39"},
      {R"({"overlay_position": {"custom": {"x": 2147483648, "y": 0}}})",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 39"},
      {R"({"overlay_position": {"custom": {"x": "1", "y": 0}}})",
       R"(invalid type: string "1", expected i32 at line 1 column 39)"},
      {R"({"overlay_position": {"custom": [3]}})",
       "invalid length 1, expected struct variant OverlayPosition::Custom with 2 elements at line 1 column 35"},
      {R"({"overlay_position": {"custom": []}})",
       "invalid length 0, expected struct variant OverlayPosition::Custom with 2 elements at line 1 column 34"},
      {R"({"overlay_position": {"custom": [3, 4, 5]}})", "trailing characters at line 1 column 40"},
      {R"({"overlay_position": {"custom": "a"}})",
       R"(invalid type: string "a", expected struct variant OverlayPosition::Custom at line 1 column 33)"},
      // Strings and numbers.
      {R"({"hotkey": "\q"})", "invalid escape at line 1 column 14"},
      {R"({"hotkey": "\u12"})", "invalid escape at line 1 column 17"},
      {"{\"hotkey\": \"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 14"},
      {R"({"hotkey": "\uDC00"})", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"({"hotkey": "\uD800x"})", "unexpected end of hex escape at line 1 column 19"},
      {R"({"hotkey": "\uD800\u0041"})", "lone leading surrogate in hex escape at line 1 column 19"},
      {"{\"hotkey\": \"\xC3\"}", "invalid unicode code point at line 1 column 13"},
      {R"({"audio_feedback_volume": 01})", "invalid number at line 1 column 28"},
      {R"({"audio_feedback_volume": 1.})", "invalid number at line 1 column 29"},
      {R"({"audio_feedback_volume": 1e})", "invalid number at line 1 column 29"},
      {R"({"audio_feedback_volume": -})", "invalid number at line 1 column 28"},
      {R"({"audio_feedback_volume": 1.5)", "EOF while parsing an object at line 1 column 30"},
      // Unknown members are read over, and must be well formed.
      {R"({"theme": tru})", "expected ident at line 1 column 14"},
      {R"({"theme": [1, {"a": }]})", "expected value at line 1 column 21"},
      {R"({"theme": [1,]})", "trailing comma at line 1 column 14"},
      {R"({"theme": {"a" 1}})", "expected `:` at line 1 column 16"},
      {R"({"theme": {"a": 1,}})", "trailing comma at line 1 column 19"},
      {R"({"theme": [[[)", "EOF while parsing a list at line 1 column 14"},
      {R"({"theme": "\x"})", "invalid escape at line 1 column 13"},
      // The array form.
      {R"(["a",])", "trailing comma at line 1 column 6"},
      {R"(["a" "b"])", "expected `,` or `]` at line 1 column 6"},
      {R"(["a", 5])", "invalid type: integer `5`, expected a string representing recording mode or a boolean at line 1 column 7"},
      {"[", "EOF while parsing a list at line 1 column 2"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read_error(text), expected) << text;
}

TEST(FromJson, MissingKeysAndTheObjectForm) {
  EXPECT_EQ(read_ok("{}"), expected::missing_key_values());
  EXPECT_EQ(read_ok(" [ ] \r\n\t"), expected::missing_key_values());
  auto portable = read_ok("{}", true);
  EXPECT_FALSE(portable.autostart);
  EXPECT_FALSE(portable.start_hidden);
  EXPECT_FALSE(portable.check_updates);

  auto settings = read_ok(R"({
    "Hotkey": 5, "theme": {"deep": [1, 2.5e300, "x\uD800", null, true, {"": {}}]}, "theme": 1,
    "recording_mode": true, "selected_microphone": null, "model_path": "C:\\m.bin",
    "selected_model": {"turbo": null}, "paste_method": "DirectInput", "post_process_enabled": false,
    "post_process_method": "REGEX", "audio_feedback_volume": 1, "silence_gate_level": 1e39,
    "history_retention_days": 400, "overlay_position": {"custom": {"y": 7, "x": -5, "z": [1]}},
    "custom_words": ["\u00e9\ud83d\ude00", "a\/b\n", "a\/b\n"], "mute_while_recording": true
  })");
  auto expected = expected::missing_key_values();
  expected.recording_mode = RecordingMode::Toggle;
  expected.model_path = "C:\\m.bin";
  expected.selected_model = WhisperModel::Turbo;
  expected.paste_method = PasteMethod::CtrlV;
  expected.text_post_processing_enabled = false;
  expected.text_post_processing_method = TextPostProcessingMethod::Regex;
  expected.audio_feedback_volume = 1.0f;
  expected.silence_gate_level = std::numeric_limits<float>::infinity();
  expected.history_retention_days = 400;  // left to validation
  expected.overlay_position = OverlayPosition::custom(-5, 7);
  expected.custom_words = {"\u00e9\U0001F600", "a/b\n", "a/b\n"};
  expected.mute_while_recording = true;
  EXPECT_EQ(settings, expected);

  EXPECT_EQ(read_ok(R"({"audio_feedback_volume": 0.7})").audio_feedback_volume, 0.7f);
  EXPECT_EQ(read_ok(R"({"overlay_position": {"custom": [3, 4]}})").overlay_position, OverlayPosition::custom(3, 4));
  EXPECT_EQ(read_ok(R"({"overlay_position": "top_center"})").overlay_position.kind, OverlayPosition::Kind::TopCenter);
  EXPECT_EQ(read_ok(R"({"hotkey": "  "})").hotkey, "  ");
  EXPECT_EQ(read_ok(R"({"audio_feedback_volume": -1e-400})").audio_feedback_volume, 0.0f);
}

TEST(FromJson, ArrayFormFollowsTheKeyOrder) {
  auto settings = read_ok(R"(["F9", "toggle"])");
  auto expected = expected::missing_key_values();
  expected.hotkey = "F9";
  expected.recording_mode = RecordingMode::Toggle;
  EXPECT_EQ(settings, expected);

  // A full array reads every key; one element more is refused at that element.
  std::string full = AppSettings::to_page_json(AppSettings::default_settings(false));
  auto as_array = nlohmann::ordered_json::array();
  auto members = nlohmann::ordered_json::parse(full);
  for (const auto& member : members) as_array.push_back(member);
  EXPECT_EQ(read_ok(as_array.dump()), AppSettings::default_settings(false));
  auto text = as_array.dump();
  text.insert(text.size() - 1, ",\"extra\"");
  EXPECT_EQ(read_error(text), fmt::format("trailing characters at line 1 column {}", text.size() - 7));
}

TEST(FromJson, LenientWordsLogWhileReading) {
  fixtures::ScopedLogCapture capture;
  auto settings = read_ok(R"({"paste_method": "ctrl-v", "text_post_processing_method": "nlp_rule"})");
  EXPECT_EQ(settings.paste_method, PasteMethod::Smart);
  EXPECT_EQ(settings.text_post_processing_method, TextPostProcessingMethod::Auto);
  EXPECT_EQ(capture->messages(log::Level::Warn, "marvolen::settings"),
            (std::vector<std::string>{"[SETTINGS] Unknown paste method 'ctrl-v', defaulting to Smart",
                                      "[SETTINGS] Unknown text post-processing method 'nlp_rule', defaulting to Auto"}));
}

TEST(FromJson, DeepUnknownValuesDoNotExhaustTheStack) {
  constexpr std::size_t depth = 1'000'000;
  std::string arrays = R"({"theme": )" + std::string(depth, '[') + std::string(depth, ']') + R"(, "hotkey": "F9"})";
  EXPECT_EQ(read_ok(arrays).hotkey, "F9");
  std::string objects = R"({"theme": )";
  for (std::size_t i = 0; i < depth; ++i) objects += R"({"a":)";
  objects += "1" + std::string(depth, '}') + "}";
  EXPECT_EQ(read_ok(objects), expected::missing_key_values());
  // Unclosed, it fails at the end of the text.
  EXPECT_EQ(read_error(R"({"theme": )" + std::string(depth, '[')),
            fmt::format("EOF while parsing a list at line 1 column {}", depth + 11));
}
