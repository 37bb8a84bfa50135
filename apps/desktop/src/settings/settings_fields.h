#pragma once
// The one table of settings keys: name, older name and the record's member, in the order every
// writer writes them, with the rules both readers of a key follow (update_setting's kinds,
// ranges, lengths) and the texts each says. The file reader and the page reader differ only in
// where values come from: each offers the same few reads (ValueSource), and read_field turns
// them into the member the table names, by the member's type.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "settings/app_settings.h"
#include "settings/json_cursor.h"
#include "settings/text_bounds.h"

namespace velloran::settings {

// The record's member behind a key; its type decides how the value is read and written.
using FieldMember =
    std::variant<std::string AppSettings::*, std::optional<std::string> AppSettings::*, bool AppSettings::*,
                 float AppSettings::*, std::uint32_t AppSettings::*, std::vector<std::string> AppSettings::*,
                 RecordingMode AppSettings::*, WhisperModel AppSettings::*, PasteMethod AppSettings::*,
                 ClipboardHandling AppSettings::*, ModelUnloadTimeout AppSettings::*,
                 OverlayPosition AppSettings::*, LoggingLevel AppSettings::*,
                 HardwareAccelerationMode AppSettings::*, TextPostProcessingMethod AppSettings::*>;

// The JSON kinds update_setting takes for a key.
inline constexpr unsigned kNotOnPage = 0;  // not a key of update_setting
inline constexpr unsigned kNullKind = 1u << 0;
inline constexpr unsigned kBooleanKind = 1u << 1;
inline constexpr unsigned kStringKind = 1u << 2;
inline constexpr unsigned kUnsignedKind = 1u << 3;  // a non-negative integer without fraction or exponent
inline constexpr unsigned kNumberKind = 1u << 4;    // any number
inline constexpr unsigned kObjectKind = 1u << 5;

// A number's range, both ends allowed, with what validation and update_setting say outside it.
struct FieldRange {
  double low = 0;
  double high = 0;
  std::string_view below{};  // validation's refusal under low
  std::string_view above{};  // and over high
  std::string_view page{};   // update_setting's refusal outside

  // Validation compares the stored value, so a not-a-number passes as it always has.
  constexpr std::optional<std::string_view> validation_fault(double value) const {
    if (value < low) return below;
    if (value > high) return above;
    return std::nullopt;
  }
  constexpr bool admits(double value) const { return value >= low && value <= high; }
};

// How long a text, or each word of a list and the list itself, may be.
struct FieldLength {
  std::size_t max_characters = 0;  // Unicode scalar values
  std::string_view name{};         // as the refusal names the text or a word: "Hotkey", "Custom word"
  std::size_t max_words = 0;       // a list's count
  std::string_view list_name{};    // as the refusal names the list: "Custom words"
};

// What update_setting asks of a text beyond the table: the hotkey must be one the hook reads.
enum class PageCheck { None, Hotkey };

struct FieldRule {
  std::string_view name;
  std::string_view older_name{};  // a key older files use for the same field; empty when none
  FieldMember member{};
  unsigned page_kinds = kNotOnPage;
  // The refusal of a text that is empty after trimming white space, by both readers.
  std::string_view blank{};
  std::optional<FieldRange> range{};
  std::optional<FieldLength> length{};
  // update_setting's refusal of a word it does not know, followed by the word.
  std::string_view word_refusal{};
  PageCheck page_check = PageCheck::None;
  // What else update_setting changes with the field.
  void (*then)(AppSettings&) = nullptr;
};

// A model path that names a known model file selects that model too.
void select_model_of_path(AppSettings& settings);

// Every key in the order the writers write them and the array form reads them.
inline constexpr FieldRule kFields[] = {
    {.name = "hotkey",
     .member = &AppSettings::hotkey,
     .page_kinds = kStringKind,
     .blank = "Hotkey cannot be empty",
     .length = FieldLength{.max_characters = kMaxHotkeyCharacters, .name = "Hotkey"},
     .page_check = PageCheck::Hotkey},
    {.name = "recording_mode",
     .member = &AppSettings::recording_mode,
     .page_kinds = kStringKind,
     .word_refusal = "Invalid recording mode: "},
    {.name = "selected_microphone",
     .member = &AppSettings::selected_microphone,
     .page_kinds = kStringKind | kNullKind,
     .length = FieldLength{.max_characters = kMaxDeviceNameCharacters, .name = "Selected microphone"}},
    {.name = "model_path",
     .member = &AppSettings::model_path,
     .page_kinds = kStringKind | kNullKind,
     .length = FieldLength{.max_characters = kMaxModelPathCharacters, .name = "Model path"},
     .then = select_model_of_path},
    {.name = "selected_model", .member = &AppSettings::selected_model},
    {.name = "auto_paste", .member = &AppSettings::auto_paste, .page_kinds = kBooleanKind},
    {.name = "paste_method",
     .member = &AppSettings::paste_method,
     .page_kinds = kStringKind,
     .word_refusal = "Invalid paste method: "},
    {.name = "clipboard_handling",
     .member = &AppSettings::clipboard_handling,
     .page_kinds = kStringKind,
     .word_refusal = "Invalid clipboard handling: "},
    {.name = "model_unload_timeout",
     .member = &AppSettings::model_unload_timeout,
     .page_kinds = kStringKind,
     .word_refusal = "Invalid model unload timeout: "},
    {.name = "selected_language",
     .member = &AppSettings::selected_language,
     .page_kinds = kStringKind,
     .length = FieldLength{.max_characters = kMaxLanguageCharacters, .name = "Selected language"}},
    {.name = "audio_feedback", .member = &AppSettings::audio_feedback, .page_kinds = kBooleanKind},
    {.name = "audio_feedback_volume",
     .member = &AppSettings::audio_feedback_volume,
     .page_kinds = kNumberKind,
     .range = FieldRange{0.0, 1.0, "Audio feedback volume must be between 0.0 and 1.0",
                         "Audio feedback volume must be between 0.0 and 1.0",
                         "audio_feedback_volume must be between 0.0 and 1.0"}},
    {.name = "selected_output_device",
     .member = &AppSettings::selected_output_device,
     .page_kinds = kStringKind | kNullKind,
     .length = FieldLength{.max_characters = kMaxDeviceNameCharacters, .name = "Selected output device"}},
    {.name = "onboarding_completed", .member = &AppSettings::onboarding_completed, .page_kinds = kBooleanKind},
    {.name = "autostart", .member = &AppSettings::autostart, .page_kinds = kBooleanKind},
    // Lite mode and starting hidden are one choice on the pages.
    {.name = "start_hidden",
     .member = &AppSettings::start_hidden,
     .page_kinds = kBooleanKind,
     .then = [](AppSettings& s) { s.lite_mode = s.start_hidden; }},
    {.name = "show_overlay", .member = &AppSettings::show_overlay, .page_kinds = kBooleanKind},
    {.name = "check_updates", .member = &AppSettings::check_updates, .page_kinds = kBooleanKind},
    {.name = "overlay_position",
     .member = &AppSettings::overlay_position,
     .page_kinds = kStringKind | kObjectKind,
     .word_refusal = "Invalid overlay position: "},
    {.name = "history_retention_days",
     .member = &AppSettings::history_retention_days,
     .page_kinds = kUnsignedKind,
     .range = FieldRange{1, 365, "History retention days must be at least 1", "History retention days cannot exceed 365",
                         "history_retention_days must be between 1 and 365"}},
    {.name = "logging_level",
     .member = &AppSettings::logging_level,
     .page_kinds = kStringKind,
     .word_refusal = "Invalid logging level: "},
    {.name = "hardware_acceleration_mode",
     .member = &AppSettings::hardware_acceleration_mode,
     .page_kinds = kStringKind,
     .word_refusal = "Invalid hardware acceleration mode: "},
    {.name = "whisper_no_timestamps", .member = &AppSettings::whisper_no_timestamps, .page_kinds = kBooleanKind},
    {.name = "whisper_metal_flash_attn", .member = &AppSettings::whisper_metal_flash_attn, .page_kinds = kBooleanKind},
    {.name = "mute_while_recording", .member = &AppSettings::mute_while_recording, .page_kinds = kBooleanKind},
    {.name = "silence_gate_level",
     .member = &AppSettings::silence_gate_level,
     .page_kinds = kNumberKind,
     .range = FieldRange{0.0, 100.0, "Silence gate level must be between 0 and 100",
                         "Silence gate level must be between 0 and 100", "silence_gate_level must be between 0 and 100"}},
    {.name = "always_on_microphone", .member = &AppSettings::always_on_microphone, .page_kinds = kBooleanKind},
    {.name = "context_awareness_enabled", .member = &AppSettings::context_awareness_enabled},
    {.name = "custom_words",
     .member = &AppSettings::custom_words,
     .length = FieldLength{.max_characters = kMaxCustomWordCharacters,
                           .name = "Custom word",
                           .max_words = kMaxCustomWords,
                           .list_name = "Custom words"}},
    {.name = "text_post_processing_enabled",
     .older_name = "post_process_enabled",
     .member = &AppSettings::text_post_processing_enabled},
    {.name = "text_post_processing_method",
     .older_name = "post_process_method",
     .member = &AppSettings::text_post_processing_method},
    {.name = "lite_mode",
     .member = &AppSettings::lite_mode,
     .page_kinds = kBooleanKind,
     .then = [](AppSettings& s) { s.start_hidden = s.lite_mode; }},
};

inline constexpr std::size_t kFieldCount = std::size(kFields);

// The hotkey's rules, which the command layer's check of a hotkey text also follows.
inline constexpr const FieldRule& kHotkeyField = kFields[0];
static_assert(kHotkeyField.name == "hotkey");

namespace detail {
constexpr bool each_name_and_member_once() {
  for (std::size_t i = 0; i < kFieldCount; ++i)
    for (std::size_t j = i + 1; j < kFieldCount; ++j)
      if (kFields[i].name == kFields[j].name || kFields[i].member == kFields[j].member) return false;
  return true;
}
}  // namespace detail
static_assert(detail::each_name_and_member_once(), "two keys share a name or a member");

namespace detail {
// The kinds update_setting's reader of a member type takes; a word needs its refusal.
template <typename T>
constexpr unsigned page_kinds_read_as(const FieldRule& field) {
  if constexpr (std::is_same_v<T, std::string>) return kStringKind;
  else if constexpr (std::is_same_v<T, std::optional<std::string>>) return kStringKind | kNullKind;
  else if constexpr (std::is_same_v<T, bool>) return kBooleanKind;
  else if constexpr (std::is_same_v<T, float>) return kNumberKind;
  else if constexpr (std::is_same_v<T, std::uint32_t>) return kUnsignedKind;
  else if constexpr (std::is_same_v<T, OverlayPosition>) return field.word_refusal.empty() ? 0 : kStringKind | kObjectKind;
  else if constexpr (std::is_enum_v<T>) return field.word_refusal.empty() ? 0 : kStringKind;
  else return 0;
}
constexpr bool page_kinds_fit_members() {
  for (const auto& field : kFields) {
    if (field.page_kinds == kNotOnPage) continue;
    auto fits = std::visit([&]<typename T>(T AppSettings::*) { return page_kinds_read_as<T>(field); }, field.member);
    if (field.page_kinds != fits) return false;
  }
  return true;
}
}  // namespace detail
static_assert(detail::page_kinds_fit_members(), "a key takes JSON kinds its member's page reader does not read");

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
