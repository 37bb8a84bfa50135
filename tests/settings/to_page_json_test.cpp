#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "settings/app_settings.h"
#include "settings/settings_fields.h"
#include "settings/settings_writer.h"

using namespace velloran::settings;

TEST(ToPageJson, DefaultRecord) {
  auto text = AppSettings::to_page_json(AppSettings::default_settings(false));
  EXPECT_TRUE(text.starts_with(R"({"hotkey":"RightCtrl","recording_mode":"push_to_talk","selected_microphone":null,)"
                               R"("model_path":null,"selected_model":"small","auto_paste":true,)"))
      << text;
  EXPECT_TRUE(text.ends_with(R"("custom_words":[],"text_post_processing_enabled":true,)"
                             R"("text_post_processing_method":"auto","lite_mode":false})"))
      << text;
  EXPECT_NE(text.find(R"("audio_feedback_volume":0.7,)"), std::string::npos);
  EXPECT_NE(text.find(R"("silence_gate_level":28.0,)"), std::string::npos);

  // 32 members in the field order, and no white space outside strings.
  auto parsed = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : parsed.items()) keys.push_back(key);
  std::vector<std::string> field_names;
  for (const auto& field : kFields) field_names.emplace_back(field.name);
  EXPECT_EQ(keys, field_names);
  EXPECT_EQ(text.find_first_of(" \t\n\r"), std::string::npos);
}

TEST(ToPageJson, ValueForms) {
  struct Case {
    void (*change)(AppSettings&);
    const char* member;
  };
  const Case cases[] = {
      {[](AppSettings& s) { s.audio_feedback_volume = 1.0f; }, R"("audio_feedback_volume":1.0,)"},
      {[](AppSettings& s) { s.audio_feedback_volume = 0.0f; }, R"("audio_feedback_volume":0.0,)"},
      {[](AppSettings& s) { s.audio_feedback_volume = -0.0f; }, R"("audio_feedback_volume":-0.0,)"},
      {[](AppSettings& s) { s.audio_feedback_volume = 1e-7f; }, R"("audio_feedback_volume":1e-7,)"},
      {[](AppSettings& s) { s.audio_feedback_volume = 0.000001f; }, R"("audio_feedback_volume":0.000001,)"},
      {[](AppSettings& s) { s.audio_feedback_volume = 1.5e20f; }, R"("audio_feedback_volume":1.5e20,)"},
      {[](AppSettings& s) { s.audio_feedback_volume = 12.5f; }, R"("audio_feedback_volume":12.5,)"},
      {[](AppSettings& s) { s.audio_feedback_volume = std::nanf(""); }, R"("audio_feedback_volume":null,)"},
      {[](AppSettings& s) { s.silence_gate_level = -std::numeric_limits<float>::infinity(); },
       R"("silence_gate_level":null,)"},
      {[](AppSettings& s) { s.silence_gate_level = 0; }, R"("silence_gate_level":0.0,)"},
      {[](AppSettings& s) { s.history_retention_days = 30; }, R"("history_retention_days":30,)"},
      {[](AppSettings& s) { s.hotkey = ""; }, R"({"hotkey":"",)"},
      {[](AppSettings& s) { s.selected_output_device = ""; }, R"("selected_output_device":"",)"},
      {[](AppSettings& s) { s.model_path = "C:\\Models\\m.bin"; }, R"("model_path":"C:\\Models\\m.bin",)"},
      {[](AppSettings& s) { s.custom_words = {"a", "b"}; }, R"("custom_words":["a","b"],)"},
      {[](AppSettings& s) { s.custom_words = {"q\"t\tu\x01/\u00e9\x7f"}; },
       "\"custom_words\":[\"q\\\"t\\tu\\u0001/\u00e9\x7f\"],"},
      {[](AppSettings& s) { s.overlay_position = OverlayPosition::custom(-120, 40); },
       R"("overlay_position":{"custom":{"x":-120,"y":40}},)"},
      {[](AppSettings& s) { s.overlay_position.kind = OverlayPosition::Kind::TopCenter; },
       R"("overlay_position":"top_center",)"},
      {[](AppSettings& s) { s.paste_method = paste_method_from_string("DirectInput"); }, R"("paste_method":"ctrl_v",)"},
      {[](AppSettings& s) { s.recording_mode = RecordingMode::Toggle; }, R"("recording_mode":"toggle",)"},
      {[](AppSettings& s) { s.hardware_acceleration_mode = HardwareAccelerationMode::CpuOnly; },
       R"("hardware_acceleration_mode":"cpu_only",)"},
  };
  for (const auto& c : cases) {
    AppSettings settings;
    c.change(settings);
    auto text = AppSettings::to_page_json(settings);
    EXPECT_NE(text.find(c.member), std::string::npos) << c.member << "\n" << text;
    EXPECT_EQ(AppSettings::to_page_json(settings.clone()), text);
  }
}

TEST(SettingsFileText, IndentedLayout) {
  AppSettings settings;
  settings.custom_words = {"alpha", "beta"};
  settings.overlay_position = OverlayPosition::custom(3, -4);
  settings.selected_microphone = "Mic \"1\"";
  const std::string expected =
      "{\n"
      "  \"hotkey\": \"RightCtrl\",\n"
      "  \"recording_mode\": \"push_to_talk\",\n"
      "  \"selected_microphone\": \"Mic \\\"1\\\"\",\n"
      "  \"model_path\": null,\n"
      "  \"selected_model\": \"small\",\n"
      "  \"auto_paste\": true,\n"
      "  \"paste_method\": \"smart\",\n"
      "  \"clipboard_handling\": \"dont_modify\",\n"
      "  \"model_unload_timeout\": \"five_minutes\",\n"
      "  \"selected_language\": \"auto\",\n"
      "  \"audio_feedback\": true,\n"
      "  \"audio_feedback_volume\": 0.7,\n"
      "  \"selected_output_device\": null,\n"
      "  \"onboarding_completed\": false,\n"
      "  \"autostart\": true,\n"
      "  \"start_hidden\": true,\n"
      "  \"show_overlay\": true,\n"
      "  \"check_updates\": true,\n"
      "  \"overlay_position\": {\n"
      "    \"custom\": {\n"
      "      \"x\": 3,\n"
      "      \"y\": -4\n"
      "    }\n"
      "  },\n"
      "  \"history_retention_days\": 30,\n"
      "  \"logging_level\": \"info\",\n"
      "  \"hardware_acceleration_mode\": \"auto\",\n"
      "  \"whisper_no_timestamps\": false,\n"
      "  \"whisper_metal_flash_attn\": false,\n"
      "  \"mute_while_recording\": true,\n"
      "  \"silence_gate_level\": 28.0,\n"
      "  \"always_on_microphone\": false,\n"
      "  \"context_awareness_enabled\": false,\n"
      "  \"custom_words\": [\n"
      "    \"alpha\",\n"
      "    \"beta\"\n"
      "  ],\n"
      "  \"text_post_processing_enabled\": true,\n"
      "  \"text_post_processing_method\": \"auto\",\n"
      "  \"lite_mode\": false\n"
      "}";
  auto text = write_settings_json(settings, JsonLayout::Indented);
  EXPECT_EQ(text, expected);
  // The two layouts carry the same members.
  EXPECT_EQ(nlohmann::ordered_json::parse(text), nlohmann::ordered_json::parse(AppSettings::to_page_json(settings)));
  EXPECT_NE(write_settings_json(AppSettings{}, JsonLayout::Indented).find("\"custom_words\": [],\n"), std::string::npos);
  // The file text reads back as the same record.
  EXPECT_EQ(AppSettings::from_json(text, false), settings);
}
