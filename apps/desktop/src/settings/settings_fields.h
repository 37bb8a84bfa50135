#pragma once
// The one table of settings keys: name, older name and the record's member, in the order every
// writer writes them. The file reader and the page reader differ only in where values come
// from: each offers the same few reads (ValueSource), and read_field turns them into the
// member the table names, by the member's type.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "settings/app_settings.h"
#include "settings/json_cursor.h"

namespace velloran::settings {

// The record's member behind a key; its type decides how the value is read and written.
using FieldMember =
    std::variant<std::string AppSettings::*, std::optional<std::string> AppSettings::*, bool AppSettings::*,
                 float AppSettings::*, std::uint32_t AppSettings::*, std::vector<std::string> AppSettings::*,
                 RecordingMode AppSettings::*, WhisperModel AppSettings::*, PasteMethod AppSettings::*,
                 ClipboardHandling AppSettings::*, ModelUnloadTimeout AppSettings::*,
                 OverlayPosition AppSettings::*, LoggingLevel AppSettings::*,
                 HardwareAccelerationMode AppSettings::*, TextPostProcessingMethod AppSettings::*>;

struct FieldRule {
  std::string_view name;
  std::string_view older_name;  // a key older files use for the same field; empty when none
  FieldMember member;
};

// Every key in the order the writers write them and the array form reads them.
inline constexpr FieldRule kFields[] = {
    {"hotkey", {}, &AppSettings::hotkey},
    {"recording_mode", {}, &AppSettings::recording_mode},
    {"selected_microphone", {}, &AppSettings::selected_microphone},
    {"model_path", {}, &AppSettings::model_path},
    {"selected_model", {}, &AppSettings::selected_model},
    {"auto_paste", {}, &AppSettings::auto_paste},
    {"paste_method", {}, &AppSettings::paste_method},
    {"clipboard_handling", {}, &AppSettings::clipboard_handling},
    {"model_unload_timeout", {}, &AppSettings::model_unload_timeout},
    {"selected_language", {}, &AppSettings::selected_language},
    {"audio_feedback", {}, &AppSettings::audio_feedback},
    {"audio_feedback_volume", {}, &AppSettings::audio_feedback_volume},
    {"selected_output_device", {}, &AppSettings::selected_output_device},
    {"onboarding_completed", {}, &AppSettings::onboarding_completed},
    {"autostart", {}, &AppSettings::autostart},
    {"start_hidden", {}, &AppSettings::start_hidden},
    {"show_overlay", {}, &AppSettings::show_overlay},
    {"check_updates", {}, &AppSettings::check_updates},
    {"overlay_position", {}, &AppSettings::overlay_position},
    {"history_retention_days", {}, &AppSettings::history_retention_days},
    {"logging_level", {}, &AppSettings::logging_level},
    {"hardware_acceleration_mode", {}, &AppSettings::hardware_acceleration_mode},
    {"whisper_no_timestamps", {}, &AppSettings::whisper_no_timestamps},
    {"whisper_metal_flash_attn", {}, &AppSettings::whisper_metal_flash_attn},
    {"mute_while_recording", {}, &AppSettings::mute_while_recording},
    {"silence_gate_level", {}, &AppSettings::silence_gate_level},
    {"always_on_microphone", {}, &AppSettings::always_on_microphone},
    {"context_awareness_enabled", {}, &AppSettings::context_awareness_enabled},
    {"custom_words", {}, &AppSettings::custom_words},
    {"text_post_processing_enabled", "post_process_enabled", &AppSettings::text_post_processing_enabled},
    {"text_post_processing_method", "post_process_method", &AppSettings::text_post_processing_method},
    {"lite_mode", {}, &AppSettings::lite_mode},
};

inline constexpr std::size_t kFieldCount = std::size(kFields);

namespace detail {
constexpr bool each_name_and_member_once() {
  for (std::size_t i = 0; i < kFieldCount; ++i)
    for (std::size_t j = i + 1; j < kFieldCount; ++j)
      if (kFields[i].name == kFields[j].name || kFields[i].member == kFields[j].member) return false;
  return true;
}
}  // namespace detail
static_assert(detail::each_name_and_member_once(), "two keys share a name or a member");

// The field a member's key stands for, by its index in kFields; none for other keys.
std::optional<std::size_t> field_for_key(std::string_view key);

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

// Reads the value of the field at `index` in kFields from the source into the record.
JsonRead<void> read_field(std::size_t index, ValueSource& source, AppSettings& settings);

}  // namespace velloran::settings
