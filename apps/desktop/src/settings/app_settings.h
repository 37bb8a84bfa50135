#pragma once
// The record of every user setting. Members are declared in the order every writer writes them.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "errors.h"
#include "settings/enums.h"

namespace velloran::settings {

struct AppSettings {
  std::string hotkey = "RightCtrl";
  RecordingMode recording_mode = RecordingMode::PushToTalk;
  std::optional<std::string> selected_microphone;
  std::optional<std::string> model_path;
  WhisperModel selected_model = WhisperModel::Small;
  bool auto_paste = true;
  PasteMethod paste_method = PasteMethod::Smart;
  ClipboardHandling clipboard_handling = ClipboardHandling::DontModify;
  ModelUnloadTimeout model_unload_timeout = ModelUnloadTimeout::FiveMinutes;
  std::string selected_language = "auto";
  bool audio_feedback = true;
  float audio_feedback_volume = 0.7f;
  std::optional<std::string> selected_output_device;
  bool onboarding_completed = false;
  bool autostart = true;      // false in portable mode
  bool start_hidden = true;   // false in portable mode
  bool show_overlay = true;
  bool check_updates = true;  // false in portable mode
  OverlayPosition overlay_position{};
  std::uint32_t history_retention_days = 30;
  LoggingLevel logging_level = LoggingLevel::Info;
  HardwareAccelerationMode hardware_acceleration_mode = HardwareAccelerationMode::Auto;
  bool whisper_no_timestamps = false;
  bool whisper_metal_flash_attn = false;
  bool mute_while_recording = true;
  float silence_gate_level = 28.0f;
  bool always_on_microphone = false;
  bool context_awareness_enabled = false;
  std::vector<std::string> custom_words;
  bool text_post_processing_enabled = true;
  TextPostProcessingMethod text_post_processing_method = TextPostProcessingMethod::Auto;
  bool lite_mode = false;

  // The default record; the three portable-dependent flags follow is_portable_mode().
  static AppSettings default_settings();
  // The default record for a known portable-mode answer.
  static AppSettings default_settings(bool portable);
  // First failing rule wins; its SettingsError is logged by its constructor.
  static std::expected<void, AppError> validate(const AppSettings& settings);
  // Every text and list is copied, so the two records share nothing.
  AppSettings clone() const { return *this; }

  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

}  // namespace velloran::settings
