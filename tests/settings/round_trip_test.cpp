#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <string>

#include "expected_records.h"
#include "settings/app_settings.h"
#include "settings/settings_writer.h"

using namespace velloran::settings;

namespace {

// Every key with a value that differs from what a missing key reads, in the written order.
// Written out here, apart from the code's own key table, so a key wired to another member
// fails: alone (the rows below) and all at once (the round trip).
struct FieldCase {
  std::string_view key;
  std::string_view value;  // compact JSON
  void (*set)(AppSettings&);
};

const FieldCase kEveryField[] = {
    {"hotkey", R"("Ctrl+Alt+F9")", [](AppSettings& s) { s.hotkey = "Ctrl+Alt+F9"; }},
    {"recording_mode", R"("toggle")", [](AppSettings& s) { s.recording_mode = RecordingMode::Toggle; }},
    {"selected_microphone", R"("USB Mic")", [](AppSettings& s) { s.selected_microphone = "USB Mic"; }},
    {"model_path", R"("C:\\Models\\m.bin")", [](AppSettings& s) { s.model_path = "C:\\Models\\m.bin"; }},
    {"selected_model", R"("turbo")", [](AppSettings& s) { s.selected_model = WhisperModel::Turbo; }},
    {"auto_paste", "false", [](AppSettings& s) { s.auto_paste = false; }},
    {"paste_method", R"("shift_insert")", [](AppSettings& s) { s.paste_method = PasteMethod::ShiftInsert; }},
    {"clipboard_handling", R"("copy_to_clipboard")",
     [](AppSettings& s) { s.clipboard_handling = ClipboardHandling::CopyToClipboard; }},
    {"model_unload_timeout", R"("thirty_minutes")",
     [](AppSettings& s) { s.model_unload_timeout = ModelUnloadTimeout::ThirtyMinutes; }},
    {"selected_language", R"("de")", [](AppSettings& s) { s.selected_language = "de"; }},
    {"audio_feedback", "false", [](AppSettings& s) { s.audio_feedback = false; }},
    {"audio_feedback_volume", "0.25", [](AppSettings& s) { s.audio_feedback_volume = 0.25f; }},
    {"selected_output_device", R"("Headphones")", [](AppSettings& s) { s.selected_output_device = "Headphones"; }},
    {"onboarding_completed", "true", [](AppSettings& s) { s.onboarding_completed = true; }},
    {"autostart", "false", [](AppSettings& s) { s.autostart = false; }},
    {"start_hidden", "false", [](AppSettings& s) { s.start_hidden = false; }},
    {"show_overlay", "false", [](AppSettings& s) { s.show_overlay = false; }},
    {"check_updates", "false", [](AppSettings& s) { s.check_updates = false; }},
    {"overlay_position", R"({"custom":{"x":-120,"y":40}})",
     [](AppSettings& s) { s.overlay_position = OverlayPosition::custom(-120, 40); }},
    {"history_retention_days", "90", [](AppSettings& s) { s.history_retention_days = 90; }},
    {"logging_level", R"("debug")", [](AppSettings& s) { s.logging_level = LoggingLevel::Debug; }},
    {"hardware_acceleration_mode", R"("cpu_only")",
     [](AppSettings& s) { s.hardware_acceleration_mode = HardwareAccelerationMode::CpuOnly; }},
    {"whisper_no_timestamps", "true", [](AppSettings& s) { s.whisper_no_timestamps = true; }},
    {"whisper_metal_flash_attn", "true", [](AppSettings& s) { s.whisper_metal_flash_attn = true; }},
    // A missing key reads false here, so true is the value a dropped read would lose.
    {"mute_while_recording", "true", [](AppSettings& s) { s.mute_while_recording = true; }},
    {"silence_gate_level", "12.5", [](AppSettings& s) { s.silence_gate_level = 12.5f; }},
    {"always_on_microphone", "true", [](AppSettings& s) { s.always_on_microphone = true; }},
    {"context_awareness_enabled", "true", [](AppSettings& s) { s.context_awareness_enabled = true; }},
    {"custom_words", R"(["Velloran","whisper"])", [](AppSettings& s) { s.custom_words = {"Velloran", "whisper"}; }},
    {"text_post_processing_enabled", "false", [](AppSettings& s) { s.text_post_processing_enabled = false; }},
    {"text_post_processing_method", R"("regex")",
     [](AppSettings& s) { s.text_post_processing_method = TextPostProcessingMethod::Regex; }},
    {"lite_mode", "true", [](AppSettings& s) { s.lite_mode = true; }},
};

AppSettings read_file_text(const std::string& text) {
  auto settings = AppSettings::from_json(text, false);
  EXPECT_TRUE(settings) << text << ": " << settings.error().text();
  return settings ? *settings : AppSettings{};
}

AppSettings read_page_value(const nlohmann::json& value) {
  auto settings = AppSettings::from_page_json(value, false);
  EXPECT_TRUE(settings) << value.dump() << ": " << settings.error();
  return settings ? *settings : AppSettings{};
}

}  // namespace

TEST(SettingsRoundTrip, EveryFieldChangedAtOnce) {
  auto changed = expected::missing_key_values();
  std::string expected_text, array_text;
  for (const auto& field : kEveryField) {
    field.set(changed);
    const char* separator = expected_text.empty() ? "" : ",";
    expected_text += fmt::format(R"({}"{}":{})", separator, field.key, field.value);
    array_text += fmt::format("{}{}", separator, field.value);
  }
  expected_text = "{" + expected_text + "}";
  array_text = "[" + array_text + "]";

  const auto compact = AppSettings::to_page_json(changed);
  EXPECT_EQ(compact, expected_text);
  const auto indented = write_settings_json(changed, JsonLayout::Indented);
  EXPECT_EQ(read_file_text(indented), changed);
  EXPECT_EQ(read_file_text(compact), changed);
  EXPECT_EQ(read_page_value(nlohmann::json::parse(compact)), changed);

  // The array form reads by position in the written order.
  EXPECT_EQ(read_file_text(array_text), changed);
  EXPECT_EQ(read_page_value(nlohmann::json::parse(array_text)), changed);
}

TEST(SettingsRoundTrip, EachKeyReachesItsOwnField) {
  for (const auto& field : kEveryField) {
    SCOPED_TRACE(field.key);
    auto changed = expected::missing_key_values();
    field.set(changed);
    const auto member = fmt::format(R"({{"{}":{}}})", field.key, field.value);
    EXPECT_EQ(read_file_text(member), changed);
    EXPECT_EQ(read_page_value(nlohmann::json::parse(member)), changed);
    EXPECT_NE(AppSettings::to_page_json(changed).find(member.substr(1, member.size() - 2)), std::string::npos);
  }
}
