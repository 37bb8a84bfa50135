#pragma once
// The settings keys in the order every writer writes them, and the reading of one key's value.
// The file reader and the page reader differ only in where values come from: each offers the
// same few reads (ValueSource), and read_field turns them into the record's fields.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "settings/app_settings.h"
#include "settings/json_cursor.h"

namespace velloran::settings {

enum class Field : std::size_t {
  hotkey,
  recording_mode,
  selected_microphone,
  model_path,
  selected_model,
  auto_paste,
  paste_method,
  clipboard_handling,
  model_unload_timeout,
  selected_language,
  audio_feedback,
  audio_feedback_volume,
  selected_output_device,
  onboarding_completed,
  autostart,
  start_hidden,
  show_overlay,
  check_updates,
  overlay_position,
  history_retention_days,
  logging_level,
  hardware_acceleration_mode,
  whisper_no_timestamps,
  whisper_metal_flash_attn,
  mute_while_recording,
  silence_gate_level,
  always_on_microphone,
  context_awareness_enabled,
  custom_words,
  text_post_processing_enabled,
  text_post_processing_method,
  lite_mode,
};

inline constexpr std::size_t kFieldCount = 32;

inline constexpr std::array<std::string_view, kFieldCount> kFieldNames{
    "hotkey",
    "recording_mode",
    "selected_microphone",
    "model_path",
    "selected_model",
    "auto_paste",
    "paste_method",
    "clipboard_handling",
    "model_unload_timeout",
    "selected_language",
    "audio_feedback",
    "audio_feedback_volume",
    "selected_output_device",
    "onboarding_completed",
    "autostart",
    "start_hidden",
    "show_overlay",
    "check_updates",
    "overlay_position",
    "history_retention_days",
    "logging_level",
    "hardware_acceleration_mode",
    "whisper_no_timestamps",
    "whisper_metal_flash_attn",
    "mute_while_recording",
    "silence_gate_level",
    "always_on_microphone",
    "context_awareness_enabled",
    "custom_words",
    "text_post_processing_enabled",
    "text_post_processing_method",
    "lite_mode",
};

inline std::string_view field_name(Field field) { return kFieldNames[static_cast<std::size_t>(field)]; }

// The field a member's key stands for, with the two older key names; none for other keys.
std::optional<Field> field_for_key(std::string_view key);

// What a key that is not there reads as: the defaults, but mute_while_recording false.
AppSettings missing_key_record(bool portable);

// A variant named by a word, with the coordinates when it is the struct variant.
struct VariantRead {
  std::size_t index = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// The reads a value source offers. Each reads one whole value; a fault carries the message
// and, for text, where it happened.
class ValueSource {
 public:
  virtual ~ValueSource() = default;
  virtual JsonRead<std::string> text(std::string_view expected) = 0;
  virtual JsonRead<std::optional<std::string>> optional_text() = 0;
  virtual JsonRead<bool> flag() = 0;
  virtual JsonRead<JsonNumber> number(std::string_view expected) = 0;
  virtual JsonRead<std::vector<std::string>> text_list() = 0;
  virtual JsonRead<std::variant<bool, std::string>> flag_or_text(std::string_view expected) = 0;
  // A strict variant: its word as a string or as a one-member object's key.
  virtual JsonRead<VariantRead> variant(std::span<const std::string_view> words,
                                        std::optional<std::size_t> struct_variant) = 0;
  // A fault at the value read last.
  virtual std::unexpected<JsonFault> fault_at_value(std::string message) const = 0;
};

// Reads the field's value from the source into the record.
JsonRead<void> read_field(Field field, ValueSource& source, AppSettings& settings);

}  // namespace velloran::settings
