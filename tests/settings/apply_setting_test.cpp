#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "settings/app_settings.h"
#include "settings/apply_setting.h"
#include "settings/settings_fields.h"

using namespace velloran::settings;
using Json = nlohmann::ordered_json;

namespace {

velloran::Expected<void, std::string> any_hotkey(std::string_view) { return {}; }

// A record whose every field differs from its default, with start_hidden and lite_mode alike
// (update_setting keeps them so).
AppSettings changed_record() {
  auto record = AppSettings::default_settings(false);
  record.hotkey = "ctrl+k";
  record.recording_mode = RecordingMode::Toggle;
  record.selected_microphone = "USB Microphone";
  record.model_path = "/models/other.bin";
  record.selected_model = WhisperModel::Turbo;
  record.auto_paste = false;
  record.paste_method = PasteMethod::ShiftInsert;
  record.clipboard_handling = ClipboardHandling::CopyToClipboard;
  record.model_unload_timeout = ModelUnloadTimeout::Never;
  record.selected_language = "de";
  record.audio_feedback = false;
  record.audio_feedback_volume = 0.25f;
  record.selected_output_device = "Speakers";
  record.onboarding_completed = true;
  record.autostart = false;
  record.start_hidden = false;
  record.show_overlay = false;
  record.check_updates = false;
  // A custom point reaches update_setting as a bare {x, y}, not in the pages' tagged form.
  record.overlay_position = OverlayPosition{OverlayPosition::Kind::TopCenter};
  record.history_retention_days = 365;
  record.logging_level = LoggingLevel::Debug;
  record.hardware_acceleration_mode = HardwareAccelerationMode::CpuOnly;
  record.whisper_no_timestamps = true;
  record.whisper_metal_flash_attn = true;
  record.mute_while_recording = false;
  record.silence_gate_level = 100.0f;
  record.always_on_microphone = true;
  record.context_awareness_enabled = true;
  record.custom_words = {"Velloran"};
  record.text_post_processing_enabled = false;
  record.text_post_processing_method = TextPostProcessingMethod::Regex;
  record.lite_mode = false;
  return record;
}

}  // namespace

// The keys the pages change one at a time; the others have commands of their own or none.
TEST(SettingsTable, UpdateSettingTakesItsKeysAndNoOther) {
  const std::vector<std::string> expected = {
      "hotkey", "recording_mode", "selected_microphone", "model_path", "auto_paste", "paste_method",
      "clipboard_handling", "model_unload_timeout", "selected_language", "audio_feedback", "audio_feedback_volume",
      "selected_output_device", "onboarding_completed", "autostart", "start_hidden", "show_overlay", "check_updates",
      "overlay_position", "history_retention_days", "logging_level", "hardware_acceleration_mode",
      "whisper_no_timestamps", "whisper_metal_flash_attn", "mute_while_recording", "silence_gate_level",
      "always_on_microphone", "lite_mode"};
  std::vector<std::string> taken;
  for (const auto& field : kFields) {
    auto record = AppSettings::default_settings(false);
    auto applied = apply_setting(field.name, Json::parse("true"), record, any_hotkey);
    const bool unknown = !applied && applied.error() == "Unknown setting key: " + std::string(field.name);
    if (!unknown) taken.emplace_back(field.name);
  }
  EXPECT_EQ(taken, expected);
  // An older name is the file's alone.
  for (const auto* older : {"post_process_enabled", "post_process_method"}) {
    auto record = AppSettings::default_settings(false);
    auto applied = apply_setting(older, Json::parse("true"), record, any_hotkey);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(), "Unknown setting key: " + std::string(older));
  }
}

// Each key takes, from the page, the value the pages receive for it, and the file reader reads
// that value back into the same field, under the key and under its older name.
TEST(SettingsTable, BothReadersTakeWhatThePagesReceive) {
  const auto source = changed_record();
  const auto page = Json::parse(AppSettings::to_page_json(source));
  const auto defaults = AppSettings::default_settings(false);
  for (const auto& field : kFields) {
    SCOPED_TRACE(field.name);
    const Json& value = page.at(std::string(field.name));
    auto same_field = [&](const AppSettings& record) {
      return std::visit([&](auto member) { return record.*member == source.*member; }, field.member);
    };
    for (auto key : {field.name, field.older_name}) {
      if (key.empty()) continue;
      Json object = Json::object();
      object[std::string(key)] = value;
      auto read = AppSettings::from_json(object.dump(), false);
      ASSERT_TRUE(read) << read.error().text();
      EXPECT_TRUE(same_field(*read)) << key;
    }
    if (field.page_kinds == kNotOnPage) continue;
    auto record = defaults;
    auto applied = apply_setting(field.name, value, record, any_hotkey);
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_TRUE(same_field(record));
  }
}
