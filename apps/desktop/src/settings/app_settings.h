#pragma once
// The record of every user setting. Members are declared in the order every writer writes them.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "os/environment.h"
#include "os/file_trust.h"
#include "os/process_info.h"
#include "settings/enums.h"

namespace velloran::settings {

// A fault found in settings text, with the place where reading stopped.
struct SettingsReadError {
  std::string message;
  std::size_t line = 1;    // from 1
  std::size_t column = 1;  // bytes from the start of the line, from 1
  // "{message} at line {line} column {column}"
  std::string text() const;
  friend bool operator==(const SettingsReadError&, const SettingsReadError&) = default;
};

// The hotkey of a new record, and the one a binding reset goes back to.
inline constexpr std::string_view kDefaultHotkey = "RightCtrl";

struct AppSettings {
  std::string hotkey{kDefaultHotkey};
  RecordingMode recording_mode = RecordingMode::PushToTalk;
  std::optional<std::string> selected_microphone;
  std::optional<std::string> model_path;
  WhisperModel selected_model = WhisperModel::Small;
  bool auto_paste = true;
  PasteMethod paste_method = PasteMethod::Smart;
  ClipboardHandling clipboard_handling = ClipboardHandling::DontModify;
  ModelUnloadTimeout model_unload_timeout = ModelUnloadTimeout::FiveMinutes;
  std::string selected_language{kDetectLanguage};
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
  static Expected<void, AppError> validate(const AppSettings& settings);
  // Reads settings text strictly while converting: unknown members are skipped, missing keys
  // take their missing-key values, the first faulty member in text order decides the error.
  static Expected<AppSettings, SettingsReadError> from_json(std::string_view text, bool portable);
  // The same rules over a value the command layer has parsed; messages carry no place.
  static Expected<AppSettings, std::string> from_page_json(const nlohmann::json& value, bool portable);
  // The compact form for the pages: every member in order, equal records give equal texts.
  static std::string to_page_json(const AppSettings& settings);

  // The record from settings.json with the environment overrides: a missing or unreadable file
  // gives the defaults, fields that break a rule take their defaults. A file that cannot be parsed
  // or is too large to read fails the load and is left as it is (the first load of a start,
  // load_settings_at_start, replaces it); so does the folder resolution. Loads and saves in the
  // process take turns.
  static AppResult<AppSettings> load();
  static AppResult<AppSettings> load(const os::Environment& environment, const os::ProcessInfo& process,
                                     const os::FileTrust& trust);
  // Validates, then replaces settings.json in one step with the indented text.
  static AppResult<void> save(const AppSettings& settings, const os::Environment& environment,
                              const os::ProcessInfo& process, const os::FileTrust& trust);

  // Every text and list is copied, so the two records share nothing.
  AppSettings clone() const { return *this; }

  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

}  // namespace velloran::settings
